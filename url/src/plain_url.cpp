#include "plain_url.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "parts.hpp"
#include "text.hpp"

namespace url {
namespace {

using detail::SchemeType;

// Per-byte classes: a clear bit means the byte goes through that component unchanged.
enum : std::uint8_t {
  NOT_HOST = 1,       // anything but a lower-case letter, digit, '-', '.' or '_'
  PATH_STOP = 2,      // ends the path, may start a dot segment, or would be encoded or rewritten
  QUERY_STOP = 4,     // '#', or a byte the query of a special URL encodes
  FRAGMENT_STOP = 8,  // a byte the fragment encodes
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    const bool host_ok =
        (c >= 'a' && c <= 'z') || detail::is_ascii_digit(c) || c == '-' || c == '.' || c == '_';
    if (!host_ok)
      t[b] |= NOT_HOST;
    if (detail::sets::PATH[b] || c == '\\' || c == '.' || c == '%')
      t[b] |= PATH_STOP;
    if (detail::sets::SPECIAL_QUERY[b])
      t[b] |= QUERY_STOP;
    if (detail::sets::FRAGMENT[b])
      t[b] |= FRAGMENT_STOP;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> BYTE_CLASS = make_byte_classes();

constexpr std::size_t NOT_FOUND = std::string_view::npos;

[[nodiscard]] inline std::uint8_t byte_class(char c) noexcept {
  return BYTE_CLASS[static_cast<unsigned char>(c)];
}

// The scheme and its "://", lower case: its length, or 0 when it is none of the four.
std::size_t match_scheme(std::string_view in, SchemeType& type) noexcept {
  if (in.starts_with("https://")) {
    type = detail::HTTPS;
    return 5;
  }
  if (in.starts_with("http://")) {
    type = detail::HTTP;
    return 4;
  }
  if (in.starts_with("wss://")) {
    type = detail::WSS;
    return 3;
  }
  if (in.starts_with("ws://")) {
    type = detail::WS;
    return 2;
  }
  return 0;
}

// A host of [a-z0-9._-] is a domain the host parser would only copy, unless its last label
// could be a number (the IPv4 parser's business) or is empty.
bool is_plain_domain(std::string_view host) noexcept {
  if (host.empty() || host.back() == '.')
    return false;
  const std::size_t dot = host.rfind('.');
  const std::size_t last_label = dot == NOT_FOUND ? 0 : dot + 1;
  return !detail::is_ascii_digit(static_cast<unsigned char>(host[last_label]));
}

// Skips a path made of plain bytes from `p` (just past its leading '/'); false when a byte or a
// dot segment needs the full parser.
bool skip_plain_path(std::string_view in, std::size_t& p) noexcept {
  const std::size_t n = in.size();
  for (;;) {
    while (p < n && !(byte_class(in[p]) & PATH_STOP))
      ++p;
    if (p == n)
      return true;
    const char c = in[p];
    if (c == '?' || c == '#')
      return true;
    // A segment that starts with '.' or "%2e" may be a dot segment.
    if (c == '.') {
      if (in[p - 1] == '/')
        return false;
    } else if (c == '%') {
      if (in[p - 1] == '/' && p + 2 < n && in[p + 1] == '2' && (in[p + 2] | 0x20) == 'e')
        return false;
    } else {
      return false;
    }
    ++p;
  }
}

}  // namespace

bool PlainUrlParser::parse_candidate(std::string_view in, Url& url) {
  SchemeType type = detail::OTHER;
  const std::size_t scheme_end = match_scheme(in, type);
  if (scheme_end == 0)
    return false;
  const std::size_t n = in.size();
  const std::size_t host_begin = scheme_end + 3;
  std::size_t p = host_begin;
  while (p < n && !(byte_class(in[p]) & NOT_HOST))
    ++p;
  const std::size_t host_end = p;
  if (p < n && in[p] != '/' && in[p] != '?' && in[p] != '#')
    return false;
  if (!is_plain_domain(in.substr(host_begin, host_end - host_begin)))
    return false;

  const bool has_path = p < n && in[p] == '/';
  if (has_path && !skip_plain_path(in, ++p))
    return false;
  std::size_t query = NOT_FOUND;
  if (p < n && in[p] == '?') {
    query = p++;
    while (p < n && !(byte_class(in[p]) & QUERY_STOP))
      ++p;
    if (p < n && in[p] != '#')
      return false;
  }
  std::size_t fragment = NOT_FOUND;
  if (p < n) {
    fragment = p++;
    while (p < n && !(byte_class(in[p]) & FRAGMENT_STOP))
      ++p;
    if (p < n)
      return false;
  }

  std::string& href = url.href_;
  // An empty path serializes as "/".
  const std::size_t shift = has_path ? 0 : 1;
  if (has_path) {
    href.assign(in);
  } else {
    href.reserve(n + 1);
    href.append(in.data(), host_end);
    href.push_back('/');
    href.append(in.data() + host_end, n - host_end);
  }
  url.scheme_end_ = static_cast<std::uint32_t>(scheme_end);
  url.username_end_ = url.password_end_ = url.host_begin_ = static_cast<std::uint32_t>(host_begin);
  url.host_end_ = url.port_end_ = url.path_begin_ = static_cast<std::uint32_t>(host_end);
  url.query_begin_ = query == NOT_FOUND ? Url::NONE : static_cast<std::uint32_t>(query + shift);
  url.fragment_begin_ =
      fragment == NOT_FOUND ? Url::NONE : static_cast<std::uint32_t>(fragment + shift);
  url.scheme_type_ = type;
  url.has_host_ = true;
  return true;
}

}  // namespace url
