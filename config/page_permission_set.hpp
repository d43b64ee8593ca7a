// What the site's own pages in the main window may call: reading the application, its windows
// and web views, events, paths and releasing resources. Nothing that changes a window, opens
// an address or touches the window-state file.
#pragma once

#include <array>
#include <string_view>

#include "veskaro/shell/page_commands.hpp"

namespace veskaro {

// The granted commands, in resolved form: one grant each, no scopes, nothing denied.
inline constexpr auto PAGE_PERMISSION_SET_COMMANDS = std::to_array<std::string_view>(
    {// application
     "app:name", "app:version", "app:identifier", "app:bundle_type", "app:shell_version",
     "app:supports_multiple_windows", "app:listen", "app:unlisten",
     // events
     "event:emit", "event:emit_to", "event:listen", "event:unlisten",
     // paths
     "path:basename", "path:dirname", "path:extname", "path:is_absolute", "path:join",
     "path:normalize", "path:resolve", "path:resolve_directory",
     // resources
     "resources:close",
     // web views
     "webview:list", "webview:position", "webview:size", "webview:toggle_devtools",
     // windows
     "window:list", "window:title", "window:theme", "window:scale_factor", "window:inner_position",
     "window:outer_position", "window:inner_size", "window:outer_size", "window:cursor_position",
     "window:current_monitor", "window:primary_monitor", "window:available_monitors",
     "window:monitor_from_point", "window:activity_name", "window:scene_identifier",
     "window:is_focused", "window:is_visible", "window:is_enabled", "window:is_maximized",
     "window:is_minimized", "window:is_fullscreen", "window:is_decorated", "window:is_resizable",
     "window:is_closable", "window:is_maximizable", "window:is_minimizable",
     "window:is_always_on_top", "window:internal_toggle_maximize"});

// The commands above for the application's own pages (the front-end location's origin) in
// the window labelled MAIN_WINDOW_LABEL, matched exactly.
// Made on first use: no static initialisation elsewhere can see it half made.
[[nodiscard]] const shell::PermissionSet& PAGE_PERMISSION_SET();

}  // namespace veskaro
