/*
 * Classifies an address for a new window, checking internal hosts before openable schemes.
 */
#include "policy/new_window_decision.hpp"

#include <algorithm>

#include "policy/internal_hosts.hpp"

namespace veskaro {

namespace {

bool is_openable_scheme(std::string_view scheme) {
  return std::ranges::find(OPENABLE_SCHEMES, scheme) != OPENABLE_SCHEMES.end();
}

}  // namespace

NewWindowDecision decide_new_window(const url::Url& url) {
  // The order matters: an internal https address loads in the window, not outside, although https
  // is also openable.
  if (is_internal_url(url)) {
    return LoadInMainWindow{};
  }
  if (is_openable_scheme(url.scheme())) {
    return OpenOutside{};
  }
  return RefuseAddress{"адреса со схемой «" + std::string(url.scheme()) + "» не открываются"};
}

}  // namespace veskaro
