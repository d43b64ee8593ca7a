// Draws the summed progress of a view's downloads (download_progress.hpp decides what to show)
// with a GtkProgressBar, which assistive technology reads as a progress bar with its value.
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
    "progressbar { background-color: rgba(5, 5, 10, 0.85); color: #d8d8e0; font-size: 9pt;"
    "  padding: 1px 8px 2px 8px; }"
    "progressbar trough { min-height: 4px; background-color: #262633; background-image: none;"
    "  border: none; box-shadow: none; }"
    "progressbar progress { min-height: 4px; background-color: #3d8fe0; background-image: none;"
    "  border: none; border-radius: 0; box-shadow: none; }";

class DownloadStrip {
 public:
  explicit DownloadStrip(GtkProgressBar* bar) : bar_(bar) {}
  ~DownloadStrip() { stop_pulsing(); }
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
    };
    redraw();
  }

  void remove(WebKitDownload* download) {
    running_.erase(download);
    redraw();
  }

 private:
  void redraw() {
    std::vector<detail::DownloadAmount> amounts;
    amounts.reserve(running_.size());
    for (const auto& [download, amount] : running_) {
      amounts.push_back(amount);
    }
    const auto state = detail::summarise_downloads(amounts);
    auto* widget = GTK_WIDGET(bar_);
    if (!state.visible) {
      stop_pulsing();
      gtk_widget_hide(widget);
      return;
    }
    gtk_progress_bar_set_text(bar_, state.text.c_str());
    atk_object_set_description(gtk_widget_get_accessible(widget), state.text.c_str());
    // Shown first: the bar animates its pulses on the frame clock of a mapped widget only.
    gtk_widget_show(widget);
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

  GtkProgressBar* bar_;
  // Keyed by the download object, which lives until its "finished" signal has run.
  std::map<WebKitDownload*, detail::DownloadAmount> running_;
  guint pulse_source_ = 0;
};

DownloadStrip* strip_of(WebKitDownload* download) {
  auto* view = webkit_download_get_web_view(download);
  return view != nullptr ? static_cast<DownloadStrip*>(g_object_get_data(G_OBJECT(view), STRIP_KEY))
                         : nullptr;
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

void style(GtkWidget* bar) {
  const GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), STRIP_CSS, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

GtkWidget* wrap_with_download_strip(WebKitWebView* view) {
  auto* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  auto* bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar), TRUE);
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), PULSE_STEP);
  gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  style(bar);
  atk_object_set_name(gtk_widget_get_accessible(bar), ACCESSIBLE_NAME);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
  // Clicks and scrolling over the strip reach the page beneath: the strip never blocks it.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), bar, TRUE);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_widget_show(overlay);
  // The strip's state lives as long as the view.
  g_object_set_data_full(
      G_OBJECT(view), STRIP_KEY, new DownloadStrip(GTK_PROGRESS_BAR(bar)),
      +[](gpointer p) { delete static_cast<DownloadStrip*>(p); });
  return overlay;
}

void show_download_progress(WebKitDownload* download) {
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "notify::response", G_CALLBACK(on_response), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace veskaro::shell::gtk
