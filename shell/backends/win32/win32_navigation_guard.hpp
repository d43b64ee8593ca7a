// What the window's own documents may load (window_navigation.hpp), on WebView2: a navigation
// to a local file is cancelled whatever asked for it (a drop, a link, a redirect), while a
// page's own drop zone still receives dropped files.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include "win32_event_registrations.hpp"

namespace veskaro::shell::win32 {

// Cancels every navigation of the web view's top document that may not load in the window.
void guard_navigations(ICoreWebView2* webview, EventRegistrations& registrations);

// Files dragged from other programs reach the page's drop handlers. Said explicitly, since the
// guard above keeps the window itself from loading them; a runtime without the setting keeps
// its own default.
void allow_external_drop(ICoreWebView2Controller* controller);

}  // namespace veskaro::shell::win32
