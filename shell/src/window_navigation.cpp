/*
 * Allows an address only if it parses and its scheme is not file.
 */
#include "window_navigation.hpp"

#include "url/url.hpp"

namespace veskaro::shell::detail {

bool may_load_in_window(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && parsed->scheme() != "file";
}

}  // namespace veskaro::shell::detail
