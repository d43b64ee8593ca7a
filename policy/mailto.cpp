/*
 * Removes attachment fields from the query of a mailto address. The query is split on '&'. Each
 * field's name, the text before '=', is percent-decoded and lowercased, then compared with the
 * attachment names. The fields that do not match are joined again in their old order, and the
 * search is rewritten only when a field was dropped.
 */
#include "policy/mailto.hpp"

#include <array>
#include <string>
#include <string_view>

namespace veskaro {

namespace {

constexpr std::string_view MAILTO_SCHEME = "mailto";
constexpr std::array<std::string_view, 2> ATTACHMENT_FIELDS = {"attach", "attachment"};
constexpr char FIELD_SEPARATOR = '&';
constexpr char NAME_END = '=';
constexpr int HEX_RADIX = 16;

// The value of one hex digit in either case, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The field name as a mail program reads it: percent-escapes decoded, letters in one case.
std::string comparable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A '%' needs two hex digits after it; otherwise it is copied as it is. Example: "AT%54ACH"
    // becomes "attach".
    if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
        hex_value(name[i + 2]) >= 0) {
      out.push_back(ascii_lower(
          static_cast<char>(hex_value(name[i + 1]) * HEX_RADIX + hex_value(name[i + 2]))));
      i += 2;
    } else {
      out.push_back(ascii_lower(name[i]));
    }
  }
  return out;
}

bool is_attachment_field(std::string_view field) {
  // The name is the text before the first '='; a field without '=' is all name.
  const auto name = comparable_name(field.substr(0, field.find(NAME_END)));
  for (const auto attachment : ATTACHMENT_FIELDS) {
    if (name == attachment) {
      return true;
    }
  }
  return false;
}

}  // namespace

url::Url without_mailto_attachments(url::Url address) {
  if (address.scheme() != MAILTO_SCHEME) {
    return address;
  }
  const std::string search = address.search();
  if (search.empty()) {
    return address;
  }
  std::string_view fields = std::string_view(search).substr(1);  // without the "?"
  std::string kept;
  bool dropped = false;
  // Example: "?to=a&attach=x&cc=b" gives the fields "to=a", "attach=x" and "cc=b", and kept ends
  // as "to=a&cc=b".
  while (true) {
    const auto end = fields.find(FIELD_SEPARATOR);
    const auto field = fields.substr(0, end);
    if (is_attachment_field(field)) {
      dropped = true;
    } else {
      if (!kept.empty()) {
        kept.push_back(FIELD_SEPARATOR);
      }
      kept.append(field);
    }
    if (end == std::string_view::npos) {
      break;
    }
    fields.remove_prefix(end + 1);
  }
  // When nothing matched, the search is not rewritten, so an address without attachments keeps its
  // exact query text.
  if (dropped) {
    address.set_search(kept);
  }
  return address;
}

}  // namespace veskaro
