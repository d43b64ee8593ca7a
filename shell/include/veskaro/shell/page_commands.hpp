// Calls from page scripts to native commands through the shell's page channel, and the
// permission sets that decide which page may call which command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

// A call as it arrives from a page. The origin is the calling frame's own, taken where the
// page's scripts cannot reach, so a page cannot claim another origin. The document is the
// calling document's identity, drawn by the same script when the document began; what the
// document listens for and receives is keyed by it.
struct PageCall {
  std::string origin;
  std::string document;
  std::string command;
  std::string args_json;
};

// A native command a page can name: its name and its handler, which decodes its arguments with
// the shell's own strict decoder (shell/src/commands/command_table.hpp). Extensions that offer
// page commands are built with the shell, where the decoder is.
struct PageCommand;

// Grants commands to the application's own pages in the listed windows (exact labels).
struct PermissionSet {
  std::vector<std::string> windows;
  std::vector<std::string> commands;
};

// The application's own pages: same scheme, host and port as the front-end location.
[[nodiscard]] bool is_application_page(const url::Url& frontend, std::string_view page_origin);

// Whether a page of `page_origin` in the window `window_label` may call `command`.
[[nodiscard]] bool is_page_call_allowed(const std::vector<PermissionSet>& sets,
                                        const url::Url& frontend, std::string_view command,
                                        std::string_view window_label,
                                        std::string_view page_origin);

}  // namespace veskaro::shell
