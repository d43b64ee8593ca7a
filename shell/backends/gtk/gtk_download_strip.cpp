// Draws the summed progress of a view's downloads (download_progress.hpp decides what to show)
// with a GtkProgressBar, which assistive technology reads as a progress bar with its value, and a
// button that stops them. F6 moves between the button and the page, as between a browser's bars
// and its page.
#include "gtk_download_strip.hpp"

#include <map>
#include <vector>

#include "../../src/download_progress.hpp"
#include "gtk_handle.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* STRIP_KEY = "veskaro-download-strip";
// While the size is unknown the strip keeps moving, this far every interval.
constexpr double PULSE_STEP = 0.05;
constexpr guint PULSE_INTERVAL_MS = 100;
// What assistive technology calls the strip; its value is the bar's fraction, its description the
// text the strip shows.
constexpr const char* ACCESSIBLE_NAME = "Загрузки";
// Slim, dark like the window, with the fill in a colour the page rarely uses at its top edge.
constexpr const char* STRIP_CSS =
    "box { background-color: rgba(5, 5, 10, 0.85); }"
    "progressbar { color: #d8d8e0; font-size: 9pt; padding: 1px 8px 2px 8px; }"
    "progressbar trough { min-height: 4px; background-color: #262633; background-image: none;"
    "  border: none; box-shadow: none; }"
    "progressbar progress { min-height: 4px; background-color: #3d8fe0; background-image: none;"
    "  border: none; border-radius: 0; box-shadow: none; }"
    "button { color: #d8d8e0; font-size: 9pt; background-color: #3a3a55; background-image: none;"
    "  border: none; border-radius: 0; box-shadow: none; padding: 0 10px; min-height: 0; }"
    "button:hover, button:focus { background-color: #4a4a70; }";

class DownloadStrip {
 public:
  DownloadStrip(WebKitWebView* view, GtkWidget* strip, GtkProgressBar* bar, GtkWidget* cancel)
      : view_(view), strip_(strip), bar_(bar), cancel_(cancel) {
    g_signal_connect(cancel_, "clicked", G_CALLBACK(on_cancel_clicked), this);
  }
  ~DownloadStrip() {
    stop_pulsing();
    forget_window();
  }
  DownloadStrip(const DownloadStrip&) = delete;
  DownloadStrip& operator=(const DownloadStrip&) = delete;
  DownloadStrip(DownloadStrip&&) = delete;
  DownloadStrip& operator=(DownloadStrip&&) = delete;

  void update(WebKitDownload* download) {
    auto* response = webkit_download_get_response(download);
    const auto length = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
    running_[download] = detail::DownloadAmount{
        .received = webkit_download_get_received_data_length(download),
        // WebKit reports an unknown length as 0.
        .total = length > 0 ? std::optional<std::uint64_t>(length) : std::nullopt,
        .name = file_name_of(download),
    };
    redraw();
  }

  void remove(WebKitDownload* download) {
    running_.erase(download);
    redraw();
  }

  [[nodiscard]] bool downloading() const noexcept { return !running_.empty(); }

  // Each cancelled download reports its end (and leaves the map) while it is cancelled.
  void cancel_all() {
    std::vector<GObjectPtr<WebKitDownload>> downloads;
    for (const auto& [download, amount] : running_) {
      downloads.emplace_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
    }
    for (const auto& download : downloads) {
      webkit_download_cancel(download.get());
    }
  }

  // True when the question is up (or already was) and the close waits for it.
  bool hold_close() {
    if (running_.empty() || close_confirmed_) {
      return false;
    }
    if (question_ == nullptr) {
      ask_before_closing();
    } else {
      gtk_window_present(GTK_WINDOW(question_));
    }
    return true;
  }

 private:
  static std::string file_name_of(WebKitDownload* download) {
    const char* destination = webkit_download_get_destination(download);
    if (destination == nullptr) {
      return {};
    }
    // A path in some WebKit versions, a file address in others.
    const GcharPtr path(g_str_has_prefix(destination, "file://") != FALSE
                            ? g_filename_from_uri(destination, nullptr, nullptr)
                            : g_strdup(destination));
    if (!path) {
      return {};
    }
    const GcharPtr name(g_path_get_basename(path.get()));
    const GcharPtr shown(g_filename_display_name(name.get()));
    return shown.get();
  }

  void redraw() {
    std::vector<detail::DownloadAmount> amounts;
    amounts.reserve(running_.size());
    for (const auto& [download, amount] : running_) {
      amounts.push_back(amount);
    }
    const auto state = detail::summarise_downloads(amounts);
    if (!state.visible) {
      stop_pulsing();
      if (gtk_widget_has_focus(cancel_) != FALSE) {
        gtk_widget_grab_focus(GTK_WIDGET(view_));
      }
      gtk_widget_hide(strip_);
      return;
    }
    auto* bar = GTK_WIDGET(bar_);
    gtk_progress_bar_set_text(bar_, state.text.c_str());
    atk_object_set_description(gtk_widget_get_accessible(bar), state.text.c_str());
    // Shown first: the bar animates its pulses on the frame clock of a mapped widget only.
    gtk_widget_show(strip_);
    watch_window_keys();
    if (state.fraction) {
      stop_pulsing();
      gtk_progress_bar_set_fraction(bar_, *state.fraction);
    } else {
      start_pulsing();
    }
  }

  void start_pulsing() {
    if (pulse_source_ == 0) {
      gtk_progress_bar_pulse(bar_);
      pulse_source_ = g_timeout_add(
          PULSE_INTERVAL_MS,
          +[](gpointer bar) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
            return G_SOURCE_CONTINUE;
          },
          bar_);
    }
  }

  void stop_pulsing() {
    if (pulse_source_ != 0) {
      g_source_remove(pulse_source_);
      pulse_source_ = 0;
    }
  }

  // Connected once the view is in its window, after the window's own keys (a question waiting
  // on the permission bar keeps F6 for itself).
  void watch_window_keys() {
    if (window_ != nullptr) {
      return;
    }
    auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    if (!GTK_IS_WINDOW(toplevel)) {
      return;
    }
    window_ = toplevel;
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  }

  void forget_window() {
    if (question_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(question_), reinterpret_cast<gpointer*>(&question_));
      gtk_widget_destroy(question_);
    }
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      window_ = nullptr;
    }
  }

  void ask_before_closing() {
    auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    question_ = gtk_message_dialog_new(
        GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        detail::CLOSE_WHILE_DOWNLOADING_QUESTION.data());
    gtk_dialog_add_buttons(GTK_DIALOG(question_), detail::KEEP_OPEN_LABEL.data(),
                           GTK_RESPONSE_CANCEL, detail::CLOSE_AND_STOP_LABEL.data(),
                           GTK_RESPONSE_ACCEPT, nullptr);
    // Enter keeps the window and its download: closing is the answer that loses something.
    gtk_dialog_set_default_response(GTK_DIALOG(question_), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(question_), "Veskaro");
    g_object_add_weak_pointer(G_OBJECT(question_), reinterpret_cast<gpointer*>(&question_));
    g_signal_connect(question_, "response", G_CALLBACK(on_question_answered), this);
    gtk_widget_show(question_);
  }

  static void on_question_answered(GtkDialog* dialog, gint response, gpointer data) {
    auto* self = static_cast<DownloadStrip*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response != GTK_RESPONSE_ACCEPT) {
      return;
    }
    self->close_confirmed_ = true;
    self->cancel_all();
    auto* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(self->view_));
    if (GTK_IS_WINDOW(toplevel)) {
      gtk_window_close(GTK_WINDOW(toplevel));
    }
  }

  static void on_cancel_clicked(GtkButton* /*button*/, gpointer data) {
    auto* self = static_cast<DownloadStrip*>(data);
    gtk_widget_grab_focus(GTK_WIDGET(self->view_));
    self->cancel_all();
  }

  static gboolean on_key_press(GtkWidget* /*window*/, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<DownloadStrip*>(data);
    if (event->keyval != GDK_KEY_F6 || gtk_widget_get_visible(self->strip_) == FALSE) {
      return FALSE;
    }
    if (gtk_widget_has_focus(self->cancel_) != FALSE) {
      gtk_widget_grab_focus(GTK_WIDGET(self->view_));
    } else {
      gtk_widget_grab_focus(self->cancel_);
    }
    return TRUE;
  }

  WebKitWebView* view_;
  GtkWidget* strip_;
  GtkProgressBar* bar_;
  GtkWidget* cancel_;
  GtkWidget* window_ = nullptr;
  GtkWidget* question_ = nullptr;
  bool close_confirmed_ = false;
  // Keyed by the download object, which lives until its "finished" signal has run.
  std::map<WebKitDownload*, detail::DownloadAmount> running_;
  guint pulse_source_ = 0;
};

DownloadStrip* strip_of_view(WebKitWebView* view) {
  return view != nullptr ? static_cast<DownloadStrip*>(g_object_get_data(G_OBJECT(view), STRIP_KEY))
                         : nullptr;
}

DownloadStrip* strip_of(WebKitDownload* download) {
  return strip_of_view(webkit_download_get_web_view(download));
}

void on_progress(WebKitDownload* download) {
  if (auto* strip = strip_of(download)) {
    strip->update(download);
  }
}

void on_received_data(WebKitDownload* download, guint64 /*length*/, gpointer /*data*/) {
  on_progress(download);
}

void on_response(WebKitDownload* download, GParamSpec* /*spec*/, gpointer /*data*/) {
  on_progress(download);
}

// "finished" follows "failed" too: either way the download no longer runs.
void on_finished(WebKitDownload* download, gpointer /*data*/) {
  if (auto* strip = strip_of(download)) {
    strip->remove(download);
  }
}

void style(GtkWidget* widget, const GObjectPtr<GtkCssProvider>& css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* make_cancel_button() {
  auto* cancel = gtk_button_new_with_label(detail::DOWNLOAD_CANCEL_LABEL.data());
  gtk_widget_set_valign(cancel, GTK_ALIGN_FILL);
  gtk_widget_set_focus_on_click(cancel, FALSE);
  auto* accessible = gtk_widget_get_accessible(cancel);
  atk_object_set_name(accessible, detail::DOWNLOAD_CANCEL_ACCESSIBLE_NAME.data());
  gtk_widget_set_tooltip_text(cancel, detail::DOWNLOAD_CANCEL_ACCESSIBLE_NAME.data());
  return cancel;
}

}  // namespace

GtkWidget* wrap_with_download_strip(WebKitWebView* view) {
  auto* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  auto* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  auto* bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar), TRUE);
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), PULSE_STEP);
  gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(bar), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_hexpand(bar, TRUE);
  gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
  atk_object_set_name(gtk_widget_get_accessible(bar), ACCESSIBLE_NAME);
  auto* cancel = make_cancel_button();
  gtk_box_pack_start(GTK_BOX(strip), bar, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(strip), cancel, FALSE, FALSE, 0);
  const GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), STRIP_CSS, -1, nullptr);
  for (auto* widget : {strip, bar, cancel}) {
    style(widget, css);
  }
  gtk_widget_set_halign(strip, GTK_ALIGN_FILL);
  gtk_widget_set_valign(strip, GTK_ALIGN_START);
  gtk_widget_show(bar);
  gtk_widget_show(cancel);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), strip);
  // Clicks and scrolling over the strip reach the page beneath, all but those on its button.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), strip, TRUE);
  gtk_widget_set_no_show_all(strip, TRUE);
  gtk_widget_show(overlay);
  // The strip's state lives as long as the view.
  g_object_set_data_full(
      G_OBJECT(view), STRIP_KEY, new DownloadStrip(view, strip, GTK_PROGRESS_BAR(bar), cancel),
      +[](gpointer p) { delete static_cast<DownloadStrip*>(p); });
  return overlay;
}

void show_download_progress(WebKitDownload* download) {
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "notify::response", G_CALLBACK(on_response), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

bool hold_close_for_running_downloads(WebKitWebView* view) {
  auto* strip = strip_of_view(view);
  return strip != nullptr && strip->hold_close();
}

}  // namespace veskaro::shell::gtk
