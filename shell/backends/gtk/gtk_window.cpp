#include "gtk_window.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "gtk_util.hpp"
#include "veskaro/shell/zoom.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kWindowKey = "veskaro-native-window";
constexpr double kChannelMax = 255.0;

GdkRGBA to_gdk(Colour colour) {
  return GdkRGBA{colour.red / kChannelMax, colour.green / kChannelMax, colour.blue / kChannelMax,
                 colour.alpha / kChannelMax};
}

// GTK has no window background colour property; a style rule on this one window sets it.
void paint_window_background(GtkWindow* window, Colour colour) {
  const auto css = "window { background-color: rgba(" + std::to_string(colour.red) + "," +
                   std::to_string(colour.green) + "," + std::to_string(colour.blue) + "," +
                   std::to_string(colour.alpha / kChannelMax) + "); }";
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(physical / std::max(scale, 1));
}

// WebKit reports download destinations as file URIs in some versions and as paths in others.
std::string path_from_destination(const char* destination) {
  if (destination == nullptr) {
    return {};
  }
  if (g_str_has_prefix(destination, "file://")) {
    GcharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
  }
  return destination;
}

std::string default_download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder != nullptr ? folder : g_get_home_dir();
}

// WebKit fails a download whose file exists, so pick "name (n).ext" like browsers do.
std::string unique_destination(const std::string& folder, const std::string& name) {
  GcharPtr first(g_build_filename(folder.c_str(), name.c_str(), nullptr));
  if (!g_file_test(first.get(), G_FILE_TEST_EXISTS)) {
    return first.get();
  }
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  const auto stem = has_extension ? name.substr(0, dot) : name;
  const auto extension = has_extension ? name.substr(dot) : std::string();
  for (int n = 1;; ++n) {
    const auto candidate = stem + " (" + std::to_string(n) + ")" + extension;
    GcharPtr path(g_build_filename(folder.c_str(), candidate.c_str(), nullptr));
    if (!g_file_test(path.get(), G_FILE_TEST_EXISTS)) {
      return path.get();
    }
  }
}

struct DownloadState {
  std::string label;
  DownloadHandler handler;
  bool failed = false;
};

std::string download_url(WebKitDownload* download) {
  auto* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

}  // namespace

GdkPixbuf* pixbuf_from(const RgbaImage& image) {
  constexpr int bits_per_sample = 8;
  constexpr int bytes_per_pixel = 4;
  GBytes* bytes = g_bytes_new_static(image.pixels.data(), image.pixels.size());
  const auto width = static_cast<int>(image.width);
  auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, bits_per_sample, width,
                                           static_cast<int>(image.height), width * bytes_per_pixel);
  g_bytes_unref(bytes);
  return pixbuf;
}

bool is_complete(const RgbaImage& image) noexcept {
  constexpr std::size_t bytes_per_pixel = 4;
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == std::size_t{image.width} * image.height * bytes_per_pixel;
}

GtkNativeWindow::GtkNativeWindow(std::string label, detail::WindowObserver observer)
    : label_(std::move(label)), observer_(std::move(observer)) {}

GtkNativeWindow::~GtkNativeWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(
    WebKitWebContext* context, const WindowSettings& settings,
    const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
    GtkNativeWindow* opener) {
  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(settings.label, std::move(observer)));

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto add_script = [&](const InitializationScript& script) {
    // Every frame, matching the Windows web view (see InitializationScript).
    auto* user_script =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);
  };
  std::ranges::for_each(settings.scripts, add_script);
  std::ranges::for_each(extra_scripts, add_script);
  self->page_calls_ = [self = self.get()](const PageCall& call) -> Result<std::string> {
    if (!self->observer_.on_page_call) {
      return Error{ErrorKind::not_allowed, "no native commands"};
    }
    return self->observer_.on_page_call(self->label_, call);
  };
  install_page_channel(content.get(), &self->page_calls_);

  // A view related to its opener shares the opener's web process and context, as the engine
  // requires for windows that pages open.
  auto* view = opener != nullptr && opener->alive()
                   ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view_,
                                  "user-content-manager", content.get(), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                  "user-content-manager", content.get(), nullptr);
  if (view == nullptr) {
    return Error{ErrorKind::platform, "the web view could not be created"};
  }
  self->view_ = WEBKIT_WEB_VIEW(view);
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
  g_object_set_data(G_OBJECT(self->view_), kWindowKey, self.get());
  self->configure(settings);
  self->connect_signals();
  gtk_widget_show(GTK_WIDGET(self->view_));
  gtk_widget_realize(GTK_WIDGET(self->window_));
  if (opener == nullptr) {
    webkit_web_view_load_uri(self->view_, std::string(settings.url.href()).c_str());
  }
  return self;
}

void GtkNativeWindow::configure(const WindowSettings& settings) {
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_resizable(window_, settings.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, settings.decorations ? TRUE : FALSE);
  if (settings.inner_size) {
    gtk_window_set_default_size(window_, static_cast<int>(std::lround(settings.inner_size->width)),
                                static_cast<int>(std::lround(settings.inner_size->height)));
  }
  if (settings.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(settings.min_inner_size->width));
    hints.min_height = static_cast<int>(std::lround(settings.min_inner_size->height));
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  if (settings.background_colour) {
    paint_window_background(window_, *settings.background_colour);
  }
  if (settings.webview_background_colour) {
    const auto rgba = to_gdk(*settings.webview_background_colour);
    webkit_web_view_set_background_color(view_, &rgba);
  }
  if (settings.icon && is_complete(*settings.icon)) {
    GObjectPtr<GdkPixbuf> icon(pixbuf_from(*settings.icon));
    gtk_window_set_icon(window_, icon.get());
  }
  auto* web_settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools ? TRUE : FALSE);
#if defined(VESKARO_MOCK_CAPTURE_DEVICES)
  // Test build only: lets permission requests fire on machines without a camera.
  webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
#endif
  zoom_hotkeys_ = settings.zoom_hotkeys;
  on_new_window_ = settings.on_new_window;
  on_download_ = settings.on_download;
}

void GtkNativeWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

GtkNativeWindow* GtkNativeWindow::from_view(WebKitWebView* view) noexcept {
  if (view == nullptr) {
    return nullptr;
  }
  return static_cast<GtkNativeWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
}

// --- window events ---------------------------------------------------------------------------

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const bool allow =
      !self->observer_.on_close_requested || self->observer_.on_close_requested(self->label_);
  return allow ? FALSE : TRUE;
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(self->view_),
                                       &self->page_calls_);
  g_object_set_data(G_OBJECT(self->view_), kWindowKey, nullptr);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->observer_.on_destroyed) {
    self->observer_.on_destroyed(self->label_);
  }
}

gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto size = self->inner_size();
  const auto position = self->outer_position();
  if (self->last_size_ != size) {
    self->last_size_ = size;
    self->observer_.on_event(self->label_, WindowResized{size});
  }
  if (self->last_position_ != position) {
    self->last_position_ = position;
    self->observer_.on_event(self->label_, WindowMoved{position});
  }
  return FALSE;
}

gboolean GtkNativeWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkNativeWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

// --- zoom ------------------------------------------------------------------------------------

void GtkNativeWindow::step_zoom(int direction) {
  const double current = webkit_web_view_get_zoom_level(view_);
  const double next = direction == 0 ? kDefaultZoom : next_zoom_level(current, direction);
  webkit_web_view_set_zoom_level(view_, next);
}

gboolean GtkNativeWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->zoom_hotkeys_ || (event->state & GDK_CONTROL_MASK) == 0) {
    return FALSE;
  }
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      self->step_zoom(+1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      self->step_zoom(-1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      self->step_zoom(0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean GtkNativeWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  if (!self->zoom_hotkeys_ || (event->state & GDK_CONTROL_MASK) == 0) {
    return FALSE;
  }
  double delta = 0;
  if (event->direction == GDK_SCROLL_UP) {
    delta = -1;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    delta = 1;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    delta = event->delta_y;
  }
  if (delta < 0) {
    self->step_zoom(+1);
  } else if (delta > 0) {
    self->step_zoom(-1);
  }
  // Ctrl+wheel belongs to zoom; the page does not scroll with it.
  return TRUE;
}

// --- new windows -----------------------------------------------------------------------------

NewWindowAnswer GtkNativeWindow::answer_new_window(const char* uri) {
  const auto parsed = url::parse(uri != nullptr ? uri : "");
  if (!parsed || !on_new_window_) {
    // An address that does not parse never reaches the application.
    return parsed ? NewWindowAnswer(NewWindowAllow{}) : NewWindowAnswer(NewWindowDeny{});
  }
  return on_new_window_(*parsed, NewWindowFeatures{});
}

gboolean GtkNativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<GtkNativeWindow*>(data);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto answer = self->answer_new_window(uri);
  if (std::holds_alternative<NewWindowDeny>(answer)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  self->pending_new_window_ = PendingNewWindow{uri != nullptr ? uri : "", std::move(answer)};
  webkit_policy_decision_use(decision);
  return TRUE;
}

GtkWidget* GtkNativeWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                      gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw_uri != nullptr ? raw_uri : "";
  auto pending = std::exchange(self->pending_new_window_, std::nullopt);
  const NewWindowAnswer answer = pending && pending->uri == uri
                                     ? std::move(pending->answer)
                                     : self->answer_new_window(uri.c_str());
  if (std::holds_alternative<NewWindowDeny>(answer)) {
    return nullptr;
  }
  if (const auto* create = std::get_if<NewWindowCreate>(&answer)) {
    if (!create->make_builder || !self->observer_.on_create_window) {
      return nullptr;
    }
    auto* made = self->observer_.on_create_window(create->make_builder().settings(), *self);
    return made != nullptr ? GTK_WIDGET(static_cast<GtkNativeWindow*>(made)->view_) : nullptr;
  }
  // A window of the web view's own: a bare related view in a plain window.
  auto* popup = webkit_web_view_new_with_related_view(view);
  auto* popup_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(popup_window), popup);
  g_signal_connect_swapped(popup, "ready-to-show", G_CALLBACK(gtk_widget_show_all), popup_window);
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), popup_window);
  return popup;
}

// --- downloads -------------------------------------------------------------------------------

namespace {

gboolean on_download_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  const GcharPtr name(
      g_path_get_basename(suggested != nullptr && *suggested != '\0' ? suggested : "download"));
  DownloadEvent event = DownloadRequested{
      download_url(download), unique_destination(default_download_folder(), name.get())};
  if (!state->handler(WebviewInfo{state->label}, event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, std::get<DownloadRequested>(event).destination.c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

// "finished" follows "failed" too; only a download that did not fail succeeded.
void on_download_finished(WebKitDownload* download, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  auto path = path_from_destination(webkit_download_get_destination(download));
  DownloadEvent event = DownloadFinished{
      .url = download_url(download),
      .path = path.empty() ? std::nullopt : std::optional<std::string>(std::move(path)),
      .success = !state->failed};
  (void)state->handler(WebviewInfo{state->label}, event);
}

}  // namespace

void GtkNativeWindow::handle_download(WebKitDownload* download) {
  if (!on_download_) {
    return;
  }
  auto* state = new DownloadState{label_, on_download_};
  g_object_set_data_full(
      G_OBJECT(download), "veskaro-download", state,
      +[](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

// --- permissions -----------------------------------------------------------------------------

Status GtkNativeWindow::add_permission_request_handler(PermissionHandler handler) {
  if (!alive()) {
    return Error{ErrorKind::unavailable, "the web view is gone"};
  }
  if (permission_handlers_.empty()) {
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  }
  permission_handlers_.push_back(std::move(handler));
  return success();
}

gboolean GtkNativeWindow::on_permission_request(WebKitWebView* view,
                                                WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  PermissionRequest translated;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    translated.microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    translated.camera = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    translated.other = webkit_user_media_permission_is_for_display_device(media) != FALSE;
  } else {
    translated.other = true;
  }
  // WebKit gives the request no origin; the page that asks is the one the view shows.
  const char* uri = webkit_web_view_get_uri(view);
  translated.uri = uri != nullptr ? uri : "";
  for (const auto& handler : self->permission_handlers_) {
    if (handler(translated) == PermissionAnswer::allow) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  return FALSE;
}

// --- commands --------------------------------------------------------------------------------

#define VESKARO_REQUIRE_ALIVE()                                           \
  do {                                                                    \
    if (!alive()) {                                                       \
      return Error{ErrorKind::unavailable, "the window is being closed"}; \
    }                                                                     \
  } while (false)

Status GtkNativeWindow::navigate(const std::string& url) {
  VESKARO_REQUIRE_ALIVE();
  webkit_web_view_load_uri(view_, url.c_str());
  return success();
}
Status GtkNativeWindow::show() {
  VESKARO_REQUIRE_ALIVE();
  gtk_widget_show(GTK_WIDGET(window_));
  return success();
}
Status GtkNativeWindow::hide() {
  VESKARO_REQUIRE_ALIVE();
  gtk_widget_hide(GTK_WIDGET(window_));
  return success();
}
Status GtkNativeWindow::unminimize() {
  VESKARO_REQUIRE_ALIVE();
  gtk_window_deiconify(window_);
  return success();
}
Status GtkNativeWindow::set_focus() {
  VESKARO_REQUIRE_ALIVE();
  gtk_window_present(window_);
  return success();
}
Status GtkNativeWindow::maximize() {
  VESKARO_REQUIRE_ALIVE();
  gtk_window_maximize(window_);
  return success();
}
Status GtkNativeWindow::set_fullscreen(bool fullscreen) {
  VESKARO_REQUIRE_ALIVE();
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return success();
}
Status GtkNativeWindow::set_decorations(bool decorated) {
  VESKARO_REQUIRE_ALIVE();
  gtk_window_set_decorated(window_, decorated ? TRUE : FALSE);
  return success();
}
Status GtkNativeWindow::set_outer_position(PhysicalPosition position) {
  VESKARO_REQUIRE_ALIVE();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  gtk_window_move(window_, to_logical(position.x, scale), to_logical(position.y, scale));
  return success();
}
Status GtkNativeWindow::set_inner_size(PhysicalSize size) {
  VESKARO_REQUIRE_ALIVE();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  gtk_window_resize(window_, std::max(1, to_logical(size.width, scale)),
                    std::max(1, to_logical(size.height, scale)));
  return success();
}
Status GtkNativeWindow::close() {
  VESKARO_REQUIRE_ALIVE();
  gtk_window_close(window_);
  return success();
}

#undef VESKARO_REQUIRE_ALIVE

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
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {static_cast<std::uint32_t>(std::max(width, 0) * scale),
          static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}
PhysicalPosition GtkNativeWindow::outer_position() const {
  if (!alive()) {
    return {};
  }
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {x * scale, y * scale};
}
double GtkNativeWindow::scale_factor() const {
  return alive() ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}
bool GtkNativeWindow::is_maximized() const {
  return alive() && gtk_window_is_maximized(window_) != FALSE;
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

}  // namespace veskaro::shell::gtk
