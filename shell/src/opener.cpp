#include "veskaro/shell/opener.hpp"

namespace veskaro::shell {

Result<Startup> UrlOpener::initialise(AppHandle /*app*/) {
  return Startup::proceed;
}

std::vector<InitializationScript> UrlOpener::page_scripts() const {
  return {};
}

}  // namespace veskaro::shell
