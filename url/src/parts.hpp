// Small pieces of the URL grammar shared by the parser and the setters.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text.hpp"

namespace url::detail {

// FILE and OTHER have no default port; OTHER also covers every unrecognized scheme.
enum SchemeType : std::uint8_t { OTHER, HTTP, HTTPS, WS, WSS, FTP, FILE };

// Classifies a lower-cased scheme held in the low bytes of a little-endian word.
constexpr std::uint64_t scheme_word(std::string_view s) {
  std::uint64_t w = 0;
  // Builds the word from the last byte down, so the first byte lands in the lowest 8 bits: "ws"
  // gives ('s' << 8) | 'w'.
  for (std::size_t i = s.size(); i-- > 0;)
    w = (w << 8) | static_cast<unsigned char>(s[i]);
  return w;
}

inline SchemeType classify_scheme(std::uint64_t word, std::size_t length) noexcept {
  // The length picks which names to compare, and it also separates a scheme from a longer one
  // whose extra bytes would add only zeros to the word.
  switch (length) {
    case 2:
      return word == scheme_word("ws") ? WS : OTHER;
    case 3:
      return word == scheme_word("wss") ? WSS : word == scheme_word("ftp") ? FTP : OTHER;
    case 4:
      return word == scheme_word("http") ? HTTP : word == scheme_word("file") ? FILE : OTHER;
    case 5:
      return word == scheme_word("https") ? HTTPS : OTHER;
    default:
      return OTHER;
  }
}

// Returns -1 for FILE, OTHER and any value outside the listed types.
inline int default_port(std::uint8_t type) noexcept {
  switch (type) {
    case HTTP:
    case WS:
      return 80;
    case HTTPS:
    case WSS:
      return 443;
    case FTP:
      return 21;
    default:
      return -1;
  }
}

inline bool is_scheme_code_point(unsigned char c) noexcept {
  return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
}

// Two code points: an ASCII alpha and ':' or '|'.
inline bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

inline bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  const char c = s[2];
  // For example, "c:" and "c:/x" qualify, but "c:x" does not.
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

inline bool is_single_dot(std::string_view s) noexcept {
  // OR-ing 0x20 folds 'E' to 'e', so "%2E" and "%2e" both count.
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

inline bool is_double_dot(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      // Four bytes make a double dot only as ".%2e" or "%2e." (in either case); six bytes only as
      // two percent-encoded dots.
      return (s[0] == '.' && is_single_dot(s.substr(1))) ||
             (s[3] == '.' && is_single_dot(s.substr(0, 3)));
    case 6:
      return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
    default:
      return false;
  }
}

inline void append_number(std::string& out, unsigned n) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// Classifies a scheme that is already lower case.
inline SchemeType classify_scheme(std::string_view scheme) noexcept {
  // Only 2 to 5 bytes can name a known scheme, and this also keeps the word within the 8 bytes of
  // a uint64_t.
  if (scheme.size() < 2 || scheme.size() > 5)
    return OTHER;
  return classify_scheme(scheme_word(scheme), scheme.size());
}

}  // namespace url::detail
