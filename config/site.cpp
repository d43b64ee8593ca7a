/*
 * Turns an address text into a URL; a text that does not parse gives an invalid-argument error
 * quoting it.
 */
#include "config/site.hpp"

#include <string>

namespace veskaro {

shell::Result<url::Url> parse_site_url(std::string_view text) {
  auto site = url::parse(text);
  if (!site) {
    return shell::Error{
        shell::ErrorKind::invalid_argument,
        std::string(SITE_URL_FAILURE_MESSAGE) + ": '" + std::string(text) + "' is not a valid URL"};
  }
  return std::move(*site);
}

}  // namespace veskaro
