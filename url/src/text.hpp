// Byte-level helpers shared by the URL parser and the host parser: ASCII classes, UTF-8
// decoding with replacement, and the percent-encode sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

constexpr bool is_ascii_digit(unsigned char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(unsigned char c) noexcept {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
constexpr bool is_ascii_alnum(unsigned char c) noexcept {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex(unsigned char c) noexcept {
  return is_ascii_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
constexpr unsigned char ascii_lower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}
constexpr int hex_value(unsigned char c) noexcept {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

inline bool is_ascii(std::string_view s) noexcept {
  for (unsigned char c : s) {
    if (c >= 0x80)
      return false;
  }
  return true;
}

// A percent-encode set as a 256-entry table over bytes; every non-ASCII byte is in every set,
// which is how UTF-8 percent-encoding of code points above U+007E falls out byte by byte.
using EncodeSet = std::array<bool, 256>;

namespace sets {
constexpr EncodeSet make(std::string_view extra) {
  EncodeSet set{};
  for (int b = 0; b < 256; ++b)
    set[b] = b < 0x20 || b > 0x7E;
  for (char c : extra)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}
inline constexpr EncodeSet C0_CONTROL = make("");
inline constexpr EncodeSet FRAGMENT = make(" \"<>`");
inline constexpr EncodeSet QUERY = make(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY = make(" \"#<>'");
inline constexpr EncodeSet PATH = make(" \"#<>?^`{}");
inline constexpr EncodeSet USERINFO = make(" \"#<>?^`{}/:;=@[\\]|");
inline constexpr EncodeSet COMPONENT = make(" \"#<>?^`{}/:;=@[\\]|$%&+,");
}  // namespace sets

inline void append_percent_encoded_byte(std::string& out, unsigned char b) {
  constexpr char HEX[] = "0123456789ABCDEF";
  const char buf[3] = {'%', HEX[b >> 4], HEX[b & 15]};
  out.append(buf, 3);
}

// UTF-8 percent-encodes valid UTF-8 `in` with `set` onto `out`.
inline void append_encoded(std::string& out, std::string_view in, const EncodeSet& set) {
  std::size_t run = 0;  // start of the pending run of bytes that stay as they are
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (set[b]) {
      out.append(in.data() + run, i - run);
      append_percent_encoded_byte(out, b);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The Encoding Standard's UTF-8 decoder: calls emit(code point) for every scalar value, with
// U+FFFD for each maximal ill-formed subsequence.
template <typename Emit>
void decode_utf8(std::string_view in, Emit&& emit) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      emit(static_cast<char32_t>(b0));
      ++i;
      continue;
    }
    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (b0 == 0xE0)
        lower = 0xA0;
      if (b0 == 0xED)
        upper = 0x9F;
      needed = 2;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (b0 == 0xF0)
        lower = 0x90;
      if (b0 == 0xF4)
        upper = 0x8F;
      needed = 3;
      cp = b0 & 0x07;
    } else {
      emit(char32_t{0xFFFD});
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < n) {
      const auto b = static_cast<unsigned char>(in[j]);
      if (b < lower || b > upper)
        break;
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (b & 0x3F);
      ++seen;
      ++j;
    }
    // A sequence cut short is one U+FFFD; the byte that broke it starts the next one.
    emit(seen == needed ? cp : char32_t{0xFFFD});
    i = j;
  }
}

// Length of the valid UTF-8 prefix of `in` (the whole string when it is valid).
inline std::size_t valid_utf8_prefix(std::string_view in) noexcept {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    int needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      if (b0 == 0xE0)
        lower = 0xA0;
      if (b0 == 0xED)
        upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      if (b0 == 0xF0)
        lower = 0x90;
      if (b0 == 0xF4)
        upper = 0x8F;
    } else {
      return i;
    }
    if (n - i <= static_cast<std::size_t>(needed))
      return i;
    for (int k = 1; k <= needed; ++k) {
      const auto b = static_cast<unsigned char>(in[i + k]);
      if (b < lower || b > upper)
        return i;
      lower = 0x80;
      upper = 0xBF;
    }
    i += static_cast<std::size_t>(needed) + 1;
  }
  return n;
}

}  // namespace url::detail
