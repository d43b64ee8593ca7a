// The window's life and its events: making and ending it, its settings, and the geometry,
// focus and document changes it reports. Its commands are in gtk_window_commands.cpp, its web
// view in gtk_webview.cpp, and the other concerns one per file (see gtk_window.hpp).
#include "gtk_window.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "gtk_download_strip.hpp"
#include "gtk_handle.hpp"
#include "gtk_icon.hpp"

namespace veskaro::shell::gtk {

namespace {

// Window managers send a maximize's moves (openbox: to the corner, through -1,-1) before the
// state change that explains them; geometry is reported once they have had time to arrive.
constexpr guint GEOMETRY_SETTLE_MS = 200;
// Enough for any double in its shortest exact form.
constexpr std::size_t CSS_NUMBER_CHARS = 32;
// How long a shown window waits for its first frame before it makes its web view regardless.
constexpr guint VIEW_DEADLINE_MS = 2000;

// CSS takes a '.' whatever the user's locale (std::to_string writes "1,000000" in ru_RU, which
// GTK rejects, leaving the window light until the page paints); to_chars never localises.
std::string css_number(double value) {
  std::array<char, CSS_NUMBER_CHARS> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), written.ptr};
}

// GTK has no window background colour property; a style rule on this one window sets it.
void paint_window_background(GtkWindow* window, Colour colour) {
  const auto css = "window { background-color: rgba(" + std::to_string(colour.red) + "," +
                   std::to_string(colour.green) + "," + std::to_string(colour.blue) + "," +
                   css_number(colour.alpha / COLOUR_CHANNEL_MAX) + "); }";
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

int rounded(double logical) {
  return static_cast<int>(std::lround(logical));
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(std::string label, detail::WindowObserver observer)
    : label_(std::move(label)), observer_(std::move(observer)) {}

GtkNativeWindow::~GtkNativeWindow() {
  cancel_pending_view();
  if (settle_source_ != 0) {
    g_source_remove(settle_source_);
  }
  if (window_ != nullptr) {
    if (view_ != nullptr) {
      remove_page_channel(webkit_web_view_get_user_content_manager(view_), &page_calls_);
      g_signal_handlers_disconnect_by_data(view_, this);
      g_object_set_data(G_OBJECT(view_), VIEW_OWNER_KEY, nullptr);
    }
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(
    WebContextSource context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    GtkNativeWindow* opener, const detail::BackendSettings& backend_settings) {
  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(settings.label, std::move(observer)));
  self->mock_capture_devices_ = backend_settings.mock_capture_devices;
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  self->configure(settings);
  self->connect_signals();
  self->page_calls_ = PageChannelSink{
      .call = [window = self.get()](const PageCall& call) -> Result<std::string> {
        if (!window->observer_.on_page_call) {
          return Error{ErrorKind::not_allowed, "no native commands"};
        }
        return window->observer_.on_page_call(window->label_, call);
      },
      .events_wanted =
          [window = self.get()](const std::string& document,
                                commands::EventBatchResponder respond) {
            if (!window->observer_.on_events_wanted) {
              respond(std::string(commands::NO_MORE_EVENTS));
              return;
            }
            window->observer_.on_events_wanted(window->label_, document, std::move(respond));
          },
      .gone =
          [window = self.get()](const std::string& document) {
            if (window->observer_.on_document_gone) {
              window->observer_.on_document_gone(window->label_, document);
            }
          }};
  self->pending_view_ = PendingView{std::move(context), settings, extra_scripts};
  gtk_widget_realize(GTK_WIDGET(self->window_));
  // A page's window must hand its view back to the engine now, and a hidden one is never drawn.
  if (opener != nullptr || !settings.visible) {
    if (auto made = self->make_view(opener); !made) {
      return made.error();
    }
    return self;
  }
  self->first_draw_handler_ =
      g_signal_connect_after(self->window_, "draw", G_CALLBACK(on_first_draw), self.get());
  // Should the window never be drawn, its page still loads.
  self->view_source_ = g_timeout_add(VIEW_DEADLINE_MS, on_view_due, self.get());
  return self;
}

void GtkNativeWindow::configure(const WindowSettings& settings) {
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_resizable(window_, settings.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, settings.decorations ? TRUE : FALSE);
  if (settings.inner_size) {
    gtk_window_set_default_size(window_, rounded(settings.inner_size->width),
                                rounded(settings.inner_size->height));
  }
  if (settings.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = rounded(settings.min_inner_size->width);
    hints.min_height = rounded(settings.min_inner_size->height);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  if (settings.background_colour) {
    paint_window_background(window_, *settings.background_colour);
  }
  if (settings.icon && is_complete(*settings.icon)) {
    gtk_window_set_icon(window_, pixbuf_from(*settings.icon).get());
  }
  zoom_hotkeys_ = settings.zoom_hotkeys;
}

void GtkNativeWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
}

GtkNativeWindow* GtkNativeWindow::from_view(WebKitWebView* view) noexcept {
  if (view == nullptr) {
    return nullptr;
  }
  return static_cast<GtkNativeWindow*>(g_object_get_data(G_OBJECT(view), VIEW_OWNER_KEY));
}

int GtkNativeWindow::scale() const noexcept {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // A running download is not lost to a close the user did not mean; the answer closes again.
  if (self->view_ != nullptr && hold_close_for_running_downloads(self->view_)) {
    return TRUE;
  }
  // Whoever looks at the window on its way out sees every move it made.
  self->report_settled_geometry();
  const bool allow =
      !self->observer_.on_close_requested || self->observer_.on_close_requested(self->label_);
  return allow ? FALSE : TRUE;
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->report_settled_geometry();
  self->cancel_pending_view();
  self->pending_view_.reset();
  if (self->view_ != nullptr) {
    remove_page_channel(webkit_web_view_get_user_content_manager(self->view_), &self->page_calls_);
    g_object_set_data(G_OBJECT(self->view_), VIEW_OWNER_KEY, nullptr);
    g_signal_handlers_disconnect_by_data(self->view_, self);
  }
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->observer_.on_destroyed) {
    self->observer_.on_destroyed(self->label_);
  }
}

gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->unsettled_geometry_.push_back({self->inner_size(), self->outer_position()});
  if (self->settle_source_ == 0) {
    self->settle_source_ = g_timeout_add(GEOMETRY_SETTLE_MS, on_geometry_settled, self);
  }
  return FALSE;
}

gboolean GtkNativeWindow::on_geometry_settled(gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->settle_source_ = 0;
  self->report_settled_geometry();
  return G_SOURCE_REMOVE;
}

// Configures are reported in order. When the window became maximized since the last report,
// the moves before it were the window manager's way there: only the maximized geometry counts.
// When it is maximized by now, one whose size is not the maximized size is the normal window's.
void GtkNativeWindow::report_settled_geometry() {
  if (settle_source_ != 0) {
    g_source_remove(settle_source_);
    settle_source_ = 0;
  }
  auto pending = std::exchange(unsettled_geometry_, {});
  if (!alive() || pending.empty()) {
    return;
  }
  const bool maximized_now = gtk_window_is_maximized(window_) != FALSE;
  const bool became_maximized = maximized_now && !maximized_when_reported_;
  maximized_when_reported_ = maximized_now;
  if (became_maximized) {
    pending.erase(pending.begin(), pending.end() - 1);
  }
  const auto size_now = inner_size();
  for (const auto& geometry : pending) {
    reporting_normal_geometry_ = maximized_now && geometry.size != size_now;
    if (last_size_ != geometry.size) {
      last_size_ = geometry.size;
      observer_.on_event(label_, WindowResized{geometry.size});
    }
    if (last_position_ != geometry.position) {
      last_position_ = geometry.position;
      observer_.on_event(label_, WindowMoved{geometry.position});
    }
  }
  reporting_normal_geometry_ = false;
}

gboolean GtkNativeWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkNativeWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkNativeWindow::on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->observer_.on_event(self->label_, WindowFocusChanged{event->in != 0});
  return FALSE;
}

void GtkNativeWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    const char* uri = webkit_web_view_get_uri(self->view_);
    self->observer_.on_event(self->label_, WindowDocumentCommitted{uri != nullptr ? uri : ""});
  }
}

}  // namespace veskaro::shell::gtk
