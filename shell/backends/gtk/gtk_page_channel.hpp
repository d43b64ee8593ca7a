// The page-to-native channel: pages post a message, a script in a world of our own (which page
// scripts cannot see or change) adds the frame's true origin and hands it to the native side.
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

}  // namespace veskaro::shell::gtk
