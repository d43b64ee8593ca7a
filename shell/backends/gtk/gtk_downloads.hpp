// Downloads: WebKit reports them on the shared web context; each goes to its window's handler.
#pragma once

#include <webkit2/webkit2.h>

namespace veskaro::shell::gtk {

// Sends every download the context starts to the window whose web view started it.
void connect_downloads(WebKitWebContext* context);

}  // namespace veskaro::shell::gtk
