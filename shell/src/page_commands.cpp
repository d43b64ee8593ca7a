/*
 * Decides whether a page may call a command. The command must appear in some permission set, and
 * the page must share scheme, host and port with the frontend. One set must also name both the
 * command and the window.
 */
#include "veskaro/shell/page_commands.hpp"

#include <algorithm>

namespace veskaro::shell {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

}  // namespace

bool is_application_page(const url::Url& frontend, std::string_view page_origin) {
  // An opaque origin serialises as "null" and does not parse: never an application page.
  const auto page = url::parse(page_origin);
  return page && page->scheme() == frontend.scheme() &&
         page->serialized_host() == frontend.serialized_host() &&
         page->port_number() == frontend.port_number();
}

bool is_page_call_allowed(const std::vector<PermissionSet>& sets, const url::Url& frontend,
                          std::string_view command, std::string_view window_label,
                          std::string_view page_origin) {
  const bool known =
      std::ranges::any_of(sets, [&](const auto& set) { return contains(set.commands, command); });
  if (!known || !is_application_page(frontend, page_origin)) {
    return false;
  }
  // The command and the window must come from the same set: a window listed only beside other
  // commands gets nothing.
  return std::ranges::any_of(sets, [&](const auto& set) {
    return contains(set.commands, command) && contains(set.windows, window_label);
  });
}

}  // namespace veskaro::shell
