/*
 * Builds the main window: size, colours and the injected bridge script, then each web-view
 * handler, before build. Handlers that need memory between calls capture their own shared state,
 * created once per window: one launch limit for new windows and one notification limit. Download
 * events are answered by handle_download_event.
 */
#include "window/main_window.hpp"

#include <memory>
#include <string>

#include "config/identity.hpp"
#include "config/window_constants.hpp"
#include "policy/notification_limit.hpp"
#include "policy/outside_bar.hpp"
#include "veskaro/shell/opener.hpp"
#include "window/bridge_script.hpp"
#include "window/load_failure_handler.hpp"
#include "window/new_window_handler.hpp"
#include "window/permission_handler.hpp"

namespace veskaro {

shell::Status setup_main_window(shell::AppHandle app) {
  // The configuration holds the site's address, parsed once when it was made.
  const auto script = build_bridge_script(app.package_info().version);

  // The window opens at the configured site address. Other code finds it again by
  // MAIN_WINDOW_LABEL.
  auto builder =
      shell::WindowBuilder(app, std::string(MAIN_WINDOW_LABEL), app.config().frontend_location);
  builder.title(std::string(PRODUCT_NAME))
      .inner_size(MAIN_WINDOW_INNER_SIZE)
      .min_inner_size(MAIN_WINDOW_MIN_INNER_SIZE)
      .center()
      .background_colour(MAIN_WINDOW_BACKGROUND)
      .webview_background_colour(MAIN_WINDOW_BACKGROUND)
      .zoom_hotkeys_enabled(true)
      .initialization_script(script, /*main_frame_only=*/true)
      .on_new_window([app, limit = std::make_shared<OutsideLaunchLimit>()](const url::Url& url) {
        return handle_new_window_request(app, url, *limit, OutsideLaunchLimit::Clock::now());
      })
      .on_download([app](const shell::WebviewInfo& webview, shell::DownloadEvent& event) {
        return handle_download_event(app, webview, event);
      })
      .outside_bar([site = app.config().frontend_location](const url::Url& page) {
        return outside_bar_for(page, site);
      })
      .notification_gate([limit = std::make_shared<NotificationLimit>()](const url::Url& page) {
        return limit->allow(page, NotificationLimit::Clock::now());
      });
  // These two register on the same builder, so they must run before build().
  register_permission_handler(builder);
  register_load_failure_handler(builder, app.config().frontend_location);
  auto window = builder.build();
  // A build failure passes the shell's error up unchanged.
  if (!window) {
    return window.error();
  }
  return shell::success();
}

bool handle_download_event(const shell::AppHandle& app, const shell::WebviewInfo& /*webview*/,
                           shell::DownloadEvent& event) {
  // Only a download that finished successfully and has a path is revealed. Every event, including
  // this one, is allowed by returning true.
  if (const auto* finished = std::get_if<shell::DownloadFinished>(&event)) {
    if (finished->success && finished->path) {
      shell::reveal_download(app, *finished->path);
    }
  }
  return true;
}

}  // namespace veskaro
