#include <string>
#include <string_view>

#include <cstddef>
#include <optional>
#include <vector>

#include "display_safety.hpp"
#include "punycode.hpp"
#include "text.hpp"
#include "url/url.hpp"

namespace url {

namespace {

constexpr std::string_view ACE_PREFIX = "xn--";

// A label that fails to decode, or decodes to something that would not encode back to the same
// label, is shown as it came: a reader must never see a name that leads somewhere else.
struct DecodedLabel {
  std::u32string code_points;
  std::string text;
};

std::optional<DecodedLabel> decode_label(std::string_view label) {
  if (!label.starts_with(ACE_PREFIX)) {
    return std::nullopt;
  }
  DecodedLabel decoded;
  if (!detail::punycode_decode(label.substr(ACE_PREFIX.size()), decoded.code_points) ||
      decoded.code_points.empty()) {
    return std::nullopt;
  }
  for (const char32_t cp : decoded.code_points) {
    detail::append_utf8(decoded.text, cp);
  }
  const auto back = domain_to_ascii(decoded.text, false);
  if (!back || *back != label) {
    return std::nullopt;
  }
  return decoded;
}

std::string label_to_unicode(std::string_view label) {
  const auto decoded = decode_label(label);
  return decoded ? decoded->text : std::string(label);
}

std::vector<std::string_view> labels_of(std::string_view domain) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    const auto dot = domain.find('.', start);
    labels.push_back(domain.substr(start, dot - start));
    if (dot == std::string_view::npos) {
      return labels;
    }
    start = dot + 1;
  }
}

std::size_t code_points_in(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Every byte but a UTF-8 continuation byte starts a code point.
    count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  }
  return count;
}

// How many labels from the right make the registrable domain, without a public-suffix list:
// two ("veskaro.ru"), or three under a short second level of a country ("site.msk.ru",
// "shop.co.uk").
std::size_t registrable_labels(const std::vector<std::string>& shown) {
  const auto count = shown.size();
  if (count >= 3 && code_points_in(shown[count - 1]) == 2 &&
      code_points_in(shown[count - 2]) <= 3) {
    return 3;
  }
  return std::min<std::size_t>(count, 2);
}

constexpr std::string_view ELLIPSIS = "\u2026";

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

std::string domain_for_display(std::string_view ascii_domain, std::size_t max_chars) {
  const auto ascii_labels = labels_of(ascii_domain);
  const auto top = decode_label(ascii_labels.back());
  const bool cyrillic_tld = top && detail::label_is_cyrillic(top->code_points);
  std::vector<std::string> shown;
  shown.reserve(ascii_labels.size());
  for (const auto label : ascii_labels) {
    const auto decoded = decode_label(label);
    shown.push_back(decoded && detail::label_is_safe_to_show(decoded->code_points, cyrillic_tld)
                        ? decoded->text
                        : std::string(label));
  }
  // Labels go from the left, never into the registrable domain, until the rest fits.
  std::size_t length = 0;
  for (const auto& label : shown) {
    length += code_points_in(label) + 1;
  }
  length -= 1;
  const auto last_droppable = shown.size() - registrable_labels(shown);
  std::size_t first = 0;
  // Once a label has gone, the ellipsis takes one character of its own.
  while (first < last_droppable && length + (first > 0 ? 1 : 0) > max_chars) {
    length -= code_points_in(shown[first]) + 1;
    ++first;
  }
  std::string text(first > 0 ? ELLIPSIS : std::string_view{});
  for (std::size_t i = first; i < shown.size(); ++i) {
    if (i > first) {
      text += '.';
    }
    text += shown[i];
  }
  return text;
}

std::string origin_for_display(const Url& page) {
  std::string shown(page.scheme());
  const auto host = page.serialized_host();
  if (!host || host->empty()) {
    shown += ':';
    return shown;
  }
  shown += "://";
  shown += domain_for_display(*host);
  if (const auto port = page.port_number()) {
    shown += ':';
    shown += std::to_string(*port);
  }
  return shown;
}

}  // namespace url
