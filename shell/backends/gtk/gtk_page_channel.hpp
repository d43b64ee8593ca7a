// The page-to-native channel on WebKit: the shared channel script runs in a script world of the
// shell's own, which page scripts cannot see or change, and reaches native code through a
// script message handler registered in that world only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::gtk {

using PageCallSink = std::function<Result<std::string>(const PageCall& call)>;

// Installs the channel into the content manager; the sink must outlive the manager's web view.
void install_page_channel(WebKitUserContentManager* content, PageCallSink* sink);
// Stops delivering calls to the sink (its window is going away).
void remove_page_channel(WebKitUserContentManager* content, PageCallSink* sink);

}  // namespace veskaro::shell::gtk
