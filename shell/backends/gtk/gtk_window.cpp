// The window's life, its events and its commands. Zoom, new windows, downloads, permissions
// and the page channel each live in a file of their own.
#include "gtk_window.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "gtk_download_strip.hpp"
#include "gtk_downloads.hpp"
#include "gtk_handle.hpp"
#include "gtk_icon.hpp"
#include "gtk_present.hpp"
#include "gtk_web_notifications.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kWindowKey = "veskaro-native-window";
// Window managers send a maximize's moves (openbox: to the corner, through -1,-1) before the
// state change that explains them; geometry is reported once they have had time to arrive.
constexpr guint kGeometrySettleMs = 200;
constexpr double kChannelMax = 255.0;
// Enough for any double in its shortest exact form.
constexpr std::size_t kCssNumberChars = 32;
// How long a shown window waits for its first frame before it makes its web view regardless.
constexpr guint kViewDeadlineMs = 2000;

GdkRGBA to_gdk(Colour colour) {
  return GdkRGBA{colour.red / kChannelMax, colour.green / kChannelMax, colour.blue / kChannelMax,
                 colour.alpha / kChannelMax};
}

// CSS takes a '.' whatever the user's locale (std::to_string writes "1,000000" in ru_RU, which
// GTK rejects, leaving the window light until the page paints); to_chars never localises.
std::string css_number(double value) {
  std::array<char, kCssNumberChars> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), written.ptr};
}

// GTK has no window background colour property; a style rule on this one window sets it.
void paint_window_background(GtkWindow* window, Colour colour) {
  const auto css = "window { background-color: rgba(" + std::to_string(colour.red) + "," +
                   std::to_string(colour.green) + "," + std::to_string(colour.blue) + "," +
                   css_number(colour.alpha / kChannelMax) + "); }";
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(physical / std::max(scale, 1));
}

int rounded(double logical) {
  return static_cast<int>(std::lround(logical));
}

// Every frame, matching the Windows web view (see InitializationScript).
void add_document_start_script(WebKitUserContentManager* content,
                               const InitializationScript& script) {
  const UserScriptPtr user_script(
      webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, user_script.get());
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
      g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
    }
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(
    WebContextSource context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    GtkNativeWindow* opener) {
  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(settings.label, std::move(observer)));
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  self->configure(settings);
  self->connect_signals();
  self->page_calls_ = [window = self.get()](const PageCall& call) -> Result<std::string> {
    if (!window->observer_.on_page_call) {
      return Error{ErrorKind::not_allowed, "no native commands"};
    }
    return window->observer_.on_page_call(window->label_, call);
  };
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
  self->view_source_ = g_timeout_add(kViewDeadlineMs, on_view_due, self.get());
  return self;
}

Status GtkNativeWindow::ensure_view() {
  if (view_ != nullptr) {
    return success();
  }
  if (!alive() || !pending_view_) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  return make_view(nullptr);
}

Status GtkNativeWindow::make_view(GtkNativeWindow* opener) {
  cancel_pending_view();
  const auto pending = std::exchange(pending_view_, std::nullopt);
  if (!pending) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& script : pending->settings.scripts) {
    add_document_start_script(content.get(), script);
  }
  for (const auto& script : pending->extra_scripts) {
    add_document_start_script(content.get(), script);
  }
  install_page_channel(content.get(), &page_calls_);

  // A view related to its opener shares the opener's web process and context, as the engine
  // requires for windows that pages open.
  auto* view = opener != nullptr && opener->view_ != nullptr
                   ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view_,
                                  "user-content-manager", content.get(), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pending->context(),
                                  "user-content-manager", content.get(), nullptr);
  if (view == nullptr) {
    remove_page_channel(content.get(), &page_calls_);
    return Error{ErrorKind::platform, "the web view could not be created"};
  }
  view_ = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window_), wrap_with_download_strip(view_));
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  configure_view(pending->settings);
  connect_view_signals();
  gtk_widget_show(GTK_WIDGET(view_));
  if (opener == nullptr) {
    webkit_web_view_load_uri(view_, std::string(pending->settings.url.href()).c_str());
  }
  return success();
}

void GtkNativeWindow::cancel_pending_view() {
  if (first_draw_handler_ != 0) {
    if (window_ != nullptr) {
      g_signal_handler_disconnect(window_, first_draw_handler_);
    }
    first_draw_handler_ = 0;
  }
  if (view_source_ != 0) {
    g_source_remove(view_source_);
    view_source_ = 0;
  }
}

// The view is made once this first frame is out: an idle runs after the frame is finished.
gboolean GtkNativeWindow::on_first_draw(GtkWidget* widget, cairo_t*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  g_signal_handler_disconnect(widget, self->first_draw_handler_);
  self->first_draw_handler_ = 0;
  if (self->view_source_ != 0) {
    g_source_remove(self->view_source_);
  }
  self->view_source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_view_due, self, nullptr);
  return FALSE;
}

gboolean GtkNativeWindow::on_view_due(gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  self->view_source_ = 0;
  // The frame reaches the display before the web view's set-up holds the loop.
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(self->window_)));
  // Nothing to report to: the window stays, empty, as it would with a web process that failed.
  (void)self->ensure_view();
  return G_SOURCE_REMOVE;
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
  on_new_window_ = settings.on_new_window;
  on_download_ = settings.on_download;
}

void GtkNativeWindow::configure_view(const WindowSettings& settings) {
  if (settings.webview_background_colour) {
    const auto rgba = to_gdk(*settings.webview_background_colour);
    webkit_web_view_set_background_color(view_, &rgba);
  }
  auto* web_settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools ? TRUE : FALSE);
#if defined(VESKARO_MOCK_CAPTURE_DEVICES)
  // Test build only: lets permission requests fire on machines without a camera.
  webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
#endif
}

void GtkNativeWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
}

void GtkNativeWindow::connect_view_signals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  connect_zoom();
  connect_new_windows();
  connect_permissions();
  watch_user_actions(view_);
  show_web_notifications(view_);
}

GtkNativeWindow* GtkNativeWindow::from_view(WebKitWebView* view) noexcept {
  if (view == nullptr) {
    return nullptr;
  }
  return static_cast<GtkNativeWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
}

int GtkNativeWindow::scale() const noexcept {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

// --- window events ---------------------------------------------------------------------------

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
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
    g_object_set_data(G_OBJECT(self->view_), kWindowKey, nullptr);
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
    self->settle_source_ = g_timeout_add(kGeometrySettleMs, on_geometry_settled, self);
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
    self->observer_.on_event(self->label_, WindowDocumentCommitted{});
  }
}

// --- commands --------------------------------------------------------------------------------

namespace {

// Commands on a window whose native side is being torn down fail instead of touching it.
template <class Action>
Status act_if_alive(bool alive, Action&& action) {
  if (!alive) {
    return Error{ErrorKind::unavailable, "the window is being closed"};
  }
  std::forward<Action>(action)();
  return success();
}

}  // namespace

Status GtkNativeWindow::navigate(const std::string& url) {
  if (auto made = ensure_view(); !made) {
    return made;
  }
  return act_if_alive(alive(), [&] { webkit_web_view_load_uri(view_, url.c_str()); });
}
Status GtkNativeWindow::show() {
  return act_if_alive(alive(), [&] { gtk_widget_show(GTK_WIDGET(window_)); });
}
Status GtkNativeWindow::hide() {
  return act_if_alive(alive(), [&] { gtk_widget_hide(GTK_WIDGET(window_)); });
}
Status GtkNativeWindow::unminimize() {
  return act_if_alive(alive(), [&] { gtk_window_deiconify(window_); });
}
Status GtkNativeWindow::set_focus() {
  // With the token of the start that asked for it, which also ends that start's notification,
  // or else a current server time: a stale one lets focus-stealing prevention refuse.
  return act_if_alive(alive(), [&] { present_window(window_); });
}
Status GtkNativeWindow::maximize() {
  return act_if_alive(alive(), [&] { gtk_window_maximize(window_); });
}
Status GtkNativeWindow::set_fullscreen(bool fullscreen) {
  return act_if_alive(alive(), [&] {
    if (fullscreen) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  });
}
Status GtkNativeWindow::set_decorations(bool decorated) {
  return act_if_alive(alive(),
                      [&] { gtk_window_set_decorated(window_, decorated ? TRUE : FALSE); });
}
Status GtkNativeWindow::set_outer_position(PhysicalPosition position) {
  return act_if_alive(alive(), [&] {
    const int factor = scale();
    gtk_window_move(window_, to_logical(position.x, factor), to_logical(position.y, factor));
  });
}
Status GtkNativeWindow::set_inner_size(PhysicalSize size) {
  return act_if_alive(alive(), [&] {
    const int factor = scale();
    gtk_window_resize(window_, std::max(1, to_logical(size.width, factor)),
                      std::max(1, to_logical(size.height, factor)));
  });
}
Status GtkNativeWindow::close() {
  return act_if_alive(alive(), [&] { gtk_window_close(window_); });
}

std::string GtkNativeWindow::title() const {
  const char* title = alive() ? gtk_window_get_title(window_) : nullptr;
  return title != nullptr ? title : "";
}
PhysicalSize GtkNativeWindow::inner_size() const {
  if (!alive()) {
    return {};
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int factor = scale();
  return {static_cast<std::uint32_t>(std::max(width, 0) * factor),
          static_cast<std::uint32_t>(std::max(height, 0) * factor)};
}
PhysicalPosition GtkNativeWindow::outer_position() const {
  if (!alive()) {
    return {};
  }
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}
double GtkNativeWindow::scale_factor() const {
  return alive() ? scale() : 1.0;
}
bool GtkNativeWindow::is_maximized() const {
  return alive() && !reporting_normal_geometry_ && gtk_window_is_maximized(window_) != FALSE;
}
bool GtkNativeWindow::is_minimized() const {
  return alive() && (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
bool GtkNativeWindow::is_visible() const {
  return alive() && gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}
bool GtkNativeWindow::is_decorated() const {
  return alive() && gtk_window_get_decorated(window_) != FALSE;
}
bool GtkNativeWindow::is_fullscreen() const {
  return alive() && (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

PhysicalPosition GtkNativeWindow::inner_position() const {
  auto* gdk_window = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) {
    return {};
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  const int factor = scale();
  return {x * factor, y * factor};
}
PhysicalSize GtkNativeWindow::outer_size() const {
  auto* gdk_window = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) {
    return inner_size();
  }
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  const int factor = scale();
  return {static_cast<std::uint32_t>(std::max(frame.width, 0) * factor),
          static_cast<std::uint32_t>(std::max(frame.height, 0) * factor)};
}
Theme GtkNativeWindow::theme() const {
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &raw_name, nullptr);
  const GcharPtr name(raw_name);
  const bool dark_theme = name && g_str_has_suffix(name.get(), "-dark") != FALSE;
  return prefer_dark != FALSE || dark_theme ? Theme::dark : Theme::light;
}
bool GtkNativeWindow::is_focused() const {
  return alive() && gtk_window_is_active(window_) != FALSE;
}
bool GtkNativeWindow::is_enabled() const {
  return alive() && gtk_widget_is_sensitive(GTK_WIDGET(window_)) != FALSE;
}
bool GtkNativeWindow::is_resizable() const {
  return alive() && gtk_window_get_resizable(window_) != FALSE;
}
bool GtkNativeWindow::is_closable() const {
  return alive() && gtk_window_get_deletable(window_) != FALSE;
}
// GTK has no separate switches: a resizable window can be maximized, and any normal window
// can be minimized.
bool GtkNativeWindow::is_maximizable() const {
  return is_resizable();
}
bool GtkNativeWindow::is_minimizable() const {
  return alive();
}
bool GtkNativeWindow::is_always_on_top() const {
  return alive() && (state_ & GDK_WINDOW_STATE_ABOVE) != 0;
}

Status GtkNativeWindow::toggle_maximize() {
  return act_if_alive(alive(), [&] {
    if (gtk_window_is_maximized(window_) != FALSE) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  });
}

Status GtkNativeWindow::toggle_devtools() {
  if (auto made = ensure_view(); !made) {
    return made;
  }
  return act_if_alive(alive(), [&] {
    // The inspector needs the developer extras; they are switched on for it and nothing else.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), TRUE);
    auto* inspector = webkit_web_view_get_inspector(view_);
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
  });
}

}  // namespace veskaro::shell::gtk
