/*
 * Implements the shell backend on GTK and WebKitGTK: initialise() checks for the main thread,
 * names the program, opens the display and records the identifier and site host. The shared web
 * context is built on first request by web_context(), which create_window() hands each window as a
 * callback, and building it starts a DNS lookup of the site's host. run() posts the ready callback
 * and enters the GTK loop; post() queues tasks on that loop until quit() sets the flag that
 * refuses new ones. Monitor and cursor queries turn GDK's logical pixels into physical ones by the
 * scale factor.
 */
#include "gtk_backend.hpp"

#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "gtk_downloads.hpp"
#include "gtk_handle.hpp"
#include "gtk_icon.hpp"
#include "gtk_language.hpp"
#include "gtk_permissions.hpp"
#include "gtk_present.hpp"
#include "gtk_spelling.hpp"
#include "gtk_window.hpp"
#include "veskaro/shell/identity_names.hpp"

namespace veskaro::shell {
namespace gtk {

namespace {

// On Linux a thread's id equals the process id only for the process's first thread.
bool is_process_main_thread() noexcept {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

// The web view keeps cookies, storage and cache in per-user folders named after the
// application, never after the executable.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  const auto folder = profile_folder_name(identifier);
  GcharPtr data_dir(g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr));
  GcharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr));
  const GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  connect_downloads(context.get());
  // Remembered permission answers are kept under the same data folder as the profile.
  attach_permission_memory(context.get(), data_dir.get());
  enable_spell_checking(context.get());
  supply_web_process_words(context.get());
  return context;
}

}  // namespace

Status GtkBackend::initialise(const ShellConfiguration& configuration) {
  if (!is_process_main_thread()) {
    return Error{ErrorKind::not_allowed, "the event loop can only be created on the main thread"};
  }
  // Set before gtk_init_check so GTK starts up under the application's names.
  g_set_prgname(configuration.identifier.c_str());
  g_set_application_name(configuration.product_name.c_str());
  // FALSE when no display can be opened, for example outside a graphical session.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return Error{ErrorKind::unavailable, "cannot open the display"};
  }
  // After initialising: GTK's start-up sets the class from the program name and would replace
  // ours, and the desktop entry's StartupWMClass names this class.
  gdk_set_program_class(configuration.product_name.c_str());
  if (is_complete(configuration.default_window_icon)) {
    gtk_window_set_default_icon(pixbuf_from(configuration.default_window_icon).get());
  }
  // The web context is made when the first web view needs it: making it opens WebKit's own
  // graphics display and driver, which the first window need not wait for to appear.
  identifier_ = configuration.identifier;
  // When the frontend location has no host this stays empty, and the DNS prefetch is skipped
  // later.
  site_host_ = std::string(configuration.frontend_location.hostname());
  return success();
}

WebKitWebContext* GtkBackend::web_context() {
  // Built once; every later call returns the same context, so all web views share one profile.
  if (!context_) {
    context_ = make_web_context(identifier_);
    // The network process starts and resolves the site's host while the web view is being
    // built, instead of only once the first navigation needs both.
    if (!site_host_.empty()) {
      webkit_web_context_prefetch_dns(context_.get(), site_host_.c_str());
    }
  }
  return context_.get();
}

bool GtkBackend::on_main_thread() const {
  return is_process_main_thread();
}

Result<std::unique_ptr<detail::NativeWindow>> GtkBackend::create_window(
    const WindowSettings& settings, const std::vector<InitializationScript>& extra_scripts,
    detail::WindowObserver observer, detail::NativeWindow* opener) {
  // The window gets a callback rather than the context, so the context is built only when a web
  // view needs it; the callback captures this, so the backend must outlive the window. opener is
  // cast on the assumption that this backend made it.
  auto window = GtkNativeWindow::create([this] { return web_context(); }, settings, extra_scripts,
                                        std::move(observer), static_cast<GtkNativeWindow*>(opener),
                                        settings_);
  if (!window) {
    return window.error();
  }
  return std::unique_ptr<detail::NativeWindow>(std::move(window).value());
}

Result<std::vector<Monitor>> GtkBackend::monitors() {
  auto* display = gdk_display_get_default();
  if (display == nullptr) {
    return Error{ErrorKind::unavailable, "no display"};
  }
  // May be null, in which case no monitor is marked primary.
  auto* primary = gdk_display_get_primary_monitor(display);
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    auto* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK reports logical pixels; multiplying by the scale gives physical ones, e.g. a 1920×1080
    // area at scale 2 becomes 3840×2160, with its position doubled too.
    monitors.push_back(Monitor{
        .position = {area.x * scale, area.y * scale},
        .size = {static_cast<std::uint32_t>(area.width * scale),
                 static_cast<std::uint32_t>(area.height * scale)},
        .scale_factor = static_cast<double>(scale),
        .primary = monitor == primary,
        .name = gdk_monitor_get_model(monitor) != nullptr ? gdk_monitor_get_model(monitor) : "",
    });
  }
  return monitors;
}

Result<PhysicalPosition> GtkBackend::cursor_position() {
  auto* display = gdk_display_get_default();
  // Each step runs only when the one before found something, so a missing display, seat or pointer
  // all end in the same error.
  auto* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  auto* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    return Error{ErrorKind::unavailable, "no pointer"};
  }
  GdkScreen* screen = nullptr;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  // The scale is taken from the root window of the pointer's screen, or 1 when GDK gives no
  // screen.
  const int scale =
      screen != nullptr ? gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

Result<std::string> GtkBackend::user_folder(UserFolder folder) {
  const char* path = nullptr;
  switch (folder) {
    case UserFolder::home:
      path = g_get_home_dir();
      break;
    case UserFolder::desktop:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
      break;
    case UserFolder::documents:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      break;
    case UserFolder::downloads:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      break;
    case UserFolder::pictures:
      path = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
      break;
    case UserFolder::music:
      path = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
      break;
    case UserFolder::videos:
      path = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
      break;
    case UserFolder::config:
      path = g_get_user_config_dir();
      break;
    case UserFolder::data:
      path = g_get_user_data_dir();
      break;
    case UserFolder::cache:
      path = g_get_user_cache_dir();
      break;
    case UserFolder::temp:
      path = g_get_tmp_dir();
      break;
  }
  // A folder that is unset or empty, such as an XDG special folder the user has not configured, is
  // reported as not found.
  if (path == nullptr || *path == '\0') {
    return Error{ErrorKind::not_found, "this folder is not configured for the user"};
  }
  return std::string(path);
}

void GtkBackend::set_activation_token(std::string token) {
  set_pending_activation_token(std::move(token));
}

void GtkBackend::run(std::function<void()> on_ready) {
  // Posting cannot fail before the loop has ever run.
  (void)post(std::move(on_ready));
  // Blocks until quit() calls gtk_main_quit; on_ready runs from the loop once it starts
  // dispatching.
  gtk_main();
}

void GtkBackend::quit() {
  // Set first so that posts arriving from the listener thread during shutdown are refused.
  quitting_ = true;
  gtk_main_quit();
}

Status GtkBackend::post(std::function<void()> task) {
  if (quitting_) {
    return Error{ErrorKind::unavailable, "the event loop has ended"};
  }
  // The task is owned by the idle source on the heap; the destroy function frees it when the
  // source is removed.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return success();
}

}  // namespace gtk
}  // namespace veskaro::shell
