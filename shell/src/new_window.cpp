/*
 * Denies an address that does not parse, allows when no handler is set, and otherwise returns the
 * handler's answer for the parsed address.
 */
#include "new_window.hpp"

namespace veskaro::shell::detail {

NewWindowAnswer answer_new_window_request(const NewWindowHandler& handler,
                                          std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) {
    return NewWindowDeny{};
  }
  if (!handler) {
    return NewWindowAllow{};
  }
  return handler(*parsed);
}

}  // namespace veskaro::shell::detail
