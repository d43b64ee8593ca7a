// The page-to-native channel on WebKit: the shared channel script runs in a script world of the
// shell's own, which page scripts cannot see or change, and reaches native code through a
// script message handler registered in that world only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "../../src/commands/event_mailbox.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::gtk {

// Where the channel's messages go: calls, answered at once; a document's wait for its next
// events, answered through the responder whenever they come (in that document only, as WebKit
// routes a reply to the frame that sent the message); a document that has gone.
struct PageChannelSink {
  std::function<Result<std::string>(const PageCall& call)> call;
  std::function<void(const std::string& document, commands::EventBatchResponder respond)>
      events_wanted;
  std::function<void(const std::string& document)> gone;
};

// Installs the channel into the content manager; the sink must outlive the manager's web view.
void install_page_channel(WebKitUserContentManager* content, PageChannelSink* sink);
// Stops delivering messages to the sink (its window is going away).
void remove_page_channel(WebKitUserContentManager* content, PageChannelSink* sink);

}  // namespace veskaro::shell::gtk
