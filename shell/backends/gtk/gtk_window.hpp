// One GtkWindow holding one WebKitWebView. The class is defined here; its concerns live one per
// file: gtk_window.cpp (life, geometry and window events), gtk_window_commands.cpp (what the
// core asks of it), gtk_webview.cpp (the view's making, settings and scripts), gtk_zoom.cpp,
// gtk_browser_keys.cpp, gtk_context_menu.cpp, gtk_navigation_guard.cpp, gtk_new_window.cpp,
// gtk_downloads.cpp, gtk_permissions.cpp and gtk_page_channel.cpp.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../src/backend.hpp"
#include "../../src/browser_keys.hpp"
#include "gtk_page_channel.hpp"

namespace veskaro::shell::gtk {

// Gives the shared web context, making it on first use.
using WebContextSource = std::function<WebKitWebContext*()>;

inline constexpr double COLOUR_CHANNEL_MAX = 255.0;

// A window that will be shown first appears empty, in its background colour, and gets its web
// view once it has been drawn: making the web context and view takes longer than the window's
// own start-up. Anything that needs the view before then makes it at once.
class GtkNativeWindow final : public detail::NativeWindow {
 public:
  static Result<std::unique_ptr<GtkNativeWindow>> create(
      WebContextSource context, const WindowSettings& settings,
      const std::vector<InitializationScript>& extra_scripts, detail::WindowObserver observer,
      GtkNativeWindow* opener, const detail::BackendSettings& backend_settings);
  ~GtkNativeWindow() override;

  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;
  GtkNativeWindow(GtkNativeWindow&&) = delete;
  GtkNativeWindow& operator=(GtkNativeWindow&&) = delete;

  // The window whose web view this is, if it is one of ours.
  static GtkNativeWindow* from_view(WebKitWebView* view) noexcept;

  Status navigate(const std::string& url) override;
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status maximize() override;
  Status set_fullscreen(bool fullscreen) override;
  Status set_decorations(bool decorated) override;
  Status set_outer_position(PhysicalPosition position) override;
  Status set_inner_size(PhysicalSize size) override;

  [[nodiscard]] std::string title() const override;
  [[nodiscard]] PhysicalSize inner_size() const override;
  [[nodiscard]] PhysicalPosition outer_position() const override;
  [[nodiscard]] double scale_factor() const override;
  [[nodiscard]] bool is_maximized() const override;
  [[nodiscard]] bool is_minimized() const override;
  [[nodiscard]] bool is_visible() const override;
  [[nodiscard]] bool is_decorated() const override;
  [[nodiscard]] bool is_fullscreen() const override;
  [[nodiscard]] PhysicalPosition inner_position() const override;
  [[nodiscard]] PhysicalSize outer_size() const override;
  [[nodiscard]] Theme theme() const override;
  [[nodiscard]] bool is_focused() const override;
  [[nodiscard]] bool is_enabled() const override;
  [[nodiscard]] bool is_resizable() const override;
  [[nodiscard]] bool is_closable() const override;
  [[nodiscard]] bool is_maximizable() const override;
  [[nodiscard]] bool is_minimizable() const override;
  [[nodiscard]] bool is_always_on_top() const override;
  Status toggle_maximize() override;
  Status toggle_devtools() override;
  // gtk_zoom.cpp
  [[nodiscard]] double zoom() const override;
  Status set_zoom(double zoom) override;
  // gtk_page_channel.cpp
  // gtk_outside_bar.cpp
  Status show_outside_bar(const std::optional<OutsideBar>& bar) override;

  // gtk_downloads.cpp: the facts of the user's presses and of this window's downloads.
  void report_user_press();
  [[nodiscard]] std::optional<detail::DownloadId> report_download_started(const std::string& url);
  void track_download(WebKitDownload* download, detail::DownloadId id);
  // gtk_web_notifications.cpp: whether the core lets the page's next notification through.
  [[nodiscard]] bool notification_allowed() const;

 private:
  GtkNativeWindow(std::string label, detail::WindowObserver observer);

  void configure(const WindowSettings& settings);
  void connect_signals();
  // The web view: made now unless it exists, with everything it gets before it navigates.
  Status ensure_view();
  Status make_view(GtkNativeWindow* opener);
  void configure_view(const WindowSettings& settings);
  void connect_view_signals();
  void cancel_pending_view();
  static gboolean on_first_draw(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static gboolean on_view_due(gpointer self);
  [[nodiscard]] bool alive() const noexcept { return window_ != nullptr; }
  [[nodiscard]] int scale() const noexcept;

  // Window events (gtk_window.cpp).
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  // Geometry is reported once it settles (see gtk_window.cpp).
  void report_settled_geometry();
  static gboolean on_geometry_settled(gpointer self);
  static gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  // Zoom shortcuts (gtk_zoom.cpp).
  void connect_zoom();
  void step_zoom(int direction);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
  // Browser keys and the mouse's side buttons (gtk_browser_keys.cpp).
  void connect_browser_keys();
  void run_browser_action(detail::BrowserAction action);
  static gboolean on_browser_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_arrow_browser_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_browser_button(GtkWidget* widget, GdkEventButton* event, gpointer self);
  // The context menu in the user's language (gtk_context_menu.cpp).
  void connect_context_menu();
  // No local files in the window (gtk_navigation_guard.cpp).
  void connect_navigation_guard();
  static gboolean on_navigation_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self);
  // New-window requests (gtk_new_window.cpp).
  void connect_new_windows();
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  // The core's answer to a request for the address.
  NewWindowAnswer ask_new_window(const std::string& uri, bool user_initiated);
  // Permission requests (gtk_permissions.cpp).
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_permission_query(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                      gpointer self);
  void connect_permissions();
  // The core's answer to a request; this window can ask the user (gtk_permission_prompt.cpp),
  // where WebKit alone would refuse.
  PermissionAnswer permission_answer(PermissionRequest request);

  // The web view's data that names the window owning it.
  static constexpr const char* VIEW_OWNER_KEY = "veskaro-native-window";

  std::string label_;
  detail::WindowObserver observer_;
  bool mock_capture_devices_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // What the web view is made from, kept while it is still to be made.
  struct PendingView {
    WebContextSource context;
    WindowSettings settings;
    std::vector<InitializationScript> extra_scripts;
  };
  std::optional<PendingView> pending_view_;
  gulong first_draw_handler_ = 0;
  guint view_source_ = 0;
  bool zoom_hotkeys_ = false;
  // The zoom the view gets when it is made.
  double initial_zoom_ = DEFAULT_ZOOM;
  GdkWindowState state_ = GdkWindowState(0);
  std::optional<PhysicalSize> last_size_;
  std::optional<PhysicalPosition> last_position_;
  struct Geometry {
    PhysicalSize size;
    PhysicalPosition position;
  };
  // Configures seen since the last report, in order, and the timer that reports them.
  std::vector<Geometry> unsettled_geometry_;
  guint settle_source_ = 0;
  // While a configure from before a maximize is reported, the window reads as not maximized.
  bool reporting_normal_geometry_ = false;
  bool maximized_when_reported_ = false;
  PageChannelSink page_calls_;
  // A link's new-window answer, taken at the policy decision; WebKit then asks again through
  // "create" for the same address, which must get this answer and not a second question.
  struct PendingNewWindow {
    std::string uri;
    NewWindowAnswer answer;
  };
  std::optional<PendingNewWindow> pending_new_window_;
};

}  // namespace veskaro::shell::gtk
