// Pages' notifications (new Notification(...)) as desktop notifications: WebKit shows nothing
// itself that carries the product's name, brings the window forward or reaches the page's click.
#pragma once

#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// From now on the view's notifications go to the desktop's notification server. A click brings the
// view's window to the front and reaches the page; the page's close() withdraws the notice.
void show_web_notifications(WebKitWebView* view);

}  // namespace veskaro::shell::gtk
