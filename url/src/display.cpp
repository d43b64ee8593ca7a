#include <string>
#include <string_view>

#include "punycode.hpp"
#include "text.hpp"
#include "url/url.hpp"

namespace url {

namespace {

constexpr std::string_view ACE_PREFIX = "xn--";

// A label that fails to decode, or decodes to something that would not encode back to the same
// label, is shown as it came: a reader must never see a name that leads somewhere else.
std::string label_to_unicode(std::string_view label) {
  if (!label.starts_with(ACE_PREFIX)) {
    return std::string(label);
  }
  std::u32string decoded;
  if (!detail::punycode_decode(label.substr(ACE_PREFIX.size()), decoded) || decoded.empty()) {
    return std::string(label);
  }
  std::string text;
  for (const char32_t cp : decoded) {
    detail::append_utf8(text, cp);
  }
  const auto back = domain_to_ascii(text, false);
  return back && *back == label ? text : std::string(label);
}

}  // namespace

std::string domain_to_unicode(std::string_view ascii_domain) {
  std::string shown;
  std::size_t start = 0;
  while (true) {
    const auto dot = ascii_domain.find('.', start);
    shown += label_to_unicode(ascii_domain.substr(start, dot - start));
    if (dot == std::string_view::npos) {
      return shown;
    }
    shown += '.';
    start = dot + 1;
  }
}

}  // namespace url
