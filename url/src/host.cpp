/*
 * Parses a URL host and appends its serialized form to `out`. Input in brackets goes to the IPv6
 * parser. An opaque host is checked against forbidden host code points and then percent-encoded. A
 * domain either takes a one-pass lower-casing fast path or is percent-decoded and passed to
 * `domain_to_ascii`. Both domain paths end in `finish_domain`, which swaps a domain that ends in a
 * number for its dotted IPv4 form. A false return can leave bytes appended past the old end of
 * `out`.
 */
#include "host.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "idna.hpp"
#include "text.hpp"
#include "url/url.hpp"

namespace url::detail {
namespace {

// With `domain` false this gives the forbidden host code points, the listed ASCII characters plus
// NUL; with true it also forbids every C0 control, '%' and DEL.
constexpr std::array<bool, 256> make_forbidden(bool domain) {
  std::array<bool, 256> t{};
  for (char c : std::string_view("\t\n\r #/:<>?@[\\]^|"))
    t[static_cast<unsigned char>(c)] = true;
  t[0] = true;
  if (domain) {
    for (int c = 0; c < 0x20; ++c)
      t[c] = true;
    t['%'] = true;
    t[0x7F] = true;
  }
  return t;
}
constexpr std::array<bool, 256> FORBIDDEN_HOST = make_forbidden(false);
constexpr std::array<bool, 256> FORBIDDEN_DOMAIN = make_forbidden(true);

// Per byte of a domain: forbidden, or needing the percent-decoding and Unicode path.
enum : std::uint8_t { FORBIDDEN = 1, SLOW_PATH = 2 };
// Bytes of 0x80 and above and '%' are marked SLOW_PATH, never FORBIDDEN, so that percent-escapes
// and UTF-8 reach `domain_to_ascii`. The two flags are separate bits, so OR-ing them over a domain
// records which kinds occurred.
constexpr std::array<std::uint8_t, 256> make_domain_bytes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80 || c == '%') {
      t[c] = SLOW_PATH;
    } else if (FORBIDDEN_DOMAIN[c]) {
      t[c] = FORBIDDEN;
    }
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> DOMAIN_BYTE = make_domain_bytes();

// The IPv4 number parser; values saturate above 2^32, which fails later either way.
bool parse_ipv4_number(std::string_view s, std::uint64_t& value) {
  if (s.empty())
    return false;
  unsigned radix = 10;
  // "0x" or "0X" selects hex, and any other leading '0' selects octal. For example "010" reads as
  // 8, and "0x" alone leaves an empty string and reads as 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (unsigned char c : s) {
    unsigned digit;
    if (radix == 16) {
      if (!is_ascii_hex(c))
        return false;
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      if (!is_ascii_digit(c) || (radix == 8 && c > '7'))
        return false;
      digit = c - '0';
    }
    value = value * radix + digit;
    // Capping at 2^33 keeps the 64-bit value from overflowing on long inputs. Every capped value
    // is still too large for `parse_ipv4`'s range check.
    if (value > (std::uint64_t{1} << 33))
      value = std::uint64_t{1} << 33;
  }
  return true;
}

// The ends-in-a-number checker, on a non-empty ASCII domain.
bool ends_in_number(std::string_view domain) {
  // Quick answer for the usual last label, one that ends in a letter past 'f'.
  const auto tail = static_cast<unsigned char>(
      domain.size() >= 2 && domain.back() == '.' ? domain[domain.size() - 2] : domain.back());
  // Only a last character that is a hex digit or 'x' can end a decimal or 0x number, so
  // "example.com", ending in 'm', is rejected here.
  if (!is_ascii_hex(tail) && tail != 'x' && tail != 'X')
    return false;
  if (domain.back() == '.')
    domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // An empty last label, as in "a.." after one dot is stripped, is not a number.
  if (last.empty())
    return false;
  bool all_digits = true;
  for (unsigned char c : last)
    all_digits = all_digits && is_ascii_digit(c);
  if (all_digits)
    return true;
  // The hex form is "0x" followed only by hex digits. Bare "0x" passes, which matches
  // `parse_ipv4_number` reading it as zero.
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X'))
    return false;
  for (unsigned char c : last.substr(2)) {
    if (!is_ascii_hex(c))
      return false;
  }
  return true;
}

void append_number(std::string& out, std::uint32_t n) {
  // Twelve bytes hold the ten digits of any uint32, so `to_chars` cannot fail and its error is
  // ignored.
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// The IPv4 parser plus serializer.
bool parse_ipv4(std::string_view input, std::string& out) {
  std::string_view parts[5];
  std::size_t count = 0;
  if (input.back() == '.')
    input.remove_suffix(1);  // a lone trailing empty part is allowed
  for (;;) {
    const std::size_t dot = input.find('.');
    // The count is checked before a part is stored, so a fifth part fails.
    if (count == 4)
      return false;  // more than four parts
    parts[count++] = input.substr(0, dot);
    if (dot == std::string_view::npos)
      break;
    input.remove_prefix(dot + 1);
  }
  std::uint64_t numbers[4];
  for (std::size_t i = 0; i < count; ++i) {
    if (!parse_ipv4_number(parts[i], numbers[i]))
      return false;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255)
      return false;
  }
  // The last number fills the 5 - count bytes that remain. For "1.2.3" it must be below 2^16; a
  // lone number may use all 32 bits.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count))))
    return false;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i)
    ipv4 += numbers[i] << (8 * (3 - i));
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_number(out, static_cast<std::uint32_t>((ipv4 >> shift) & 0xFF));
    if (shift != 0)
      out.push_back('.');
  }
  return true;
}

// The IPv6 parser plus serializer; `input` is without the brackets.
bool parse_ipv6(std::string_view input, std::string& out) {
  std::uint16_t address[8] = {};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return false;
    p += 2;
    // `compress` records the piece index where the zeros of "::" belong.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8)
      return false;
    if (at(p) == ':') {
      if (compress != -1)
        return false;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0)
        return false;
      // Embedded IPv4 rewinds over the digits just read as hex. It needs `piece` at 6 or below so
      // that two pieces remain for the four bytes.
      p -= static_cast<std::size_t>(length);
      if (piece > 6)
        return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p))))
          return false;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return false;
          ++p;
        }
        // Each decimal byte is shifted into the current piece, which advances after the second and
        // fourth bytes.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1:", fails.
      if (at(p) == -1)
        return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // The pieces after the "::" are moved to the end. For "1::2", `piece` is 2 and `compress` is
    // 1; swapping address[7] with address[1] gives 1,0,0,0,0,0,0,2.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return false;
  }

  // Serialize, compressing the first longest run of two or more zero pieces.
  int longest_index = -1, longest_size = 1, found_index = -1, found_size = 0;
  for (int i = 0; i < 8; ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index = -1;
      found_size = 0;
    } else {
      if (found_index == -1)
        found_index = i;
      ++found_size;
    }
  }
  // This catches a run of zeros that reaches the last piece.
  if (found_size > longest_size)
    longest_index = found_index;

  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0)
      continue;
    ignore0 = false;
    if (longest_index == i) {
      // A run at index 0 writes "::"; anywhere else the previous piece has already written one
      // ':'. So 1,0,0,0,0,0,0,2 serializes as "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    // `to_chars` in base 16 writes lower-case digits without leading zeros.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, address[i], 16);
    (void)ec;
    out.append(buf, end);
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return true;
}

// Appends a domain that passed the domain parser, or its IPv4 form when it ends in a number.
bool finish_domain(std::string& out, std::size_t start) {
  const std::string_view domain(out.data() + start, out.size() - start);
  if (!ends_in_number(domain))
    return true;
  // The domain is copied before `resize`, because the view points into `out`, the buffer that
  // `parse_ipv4` then appends to.
  const std::string ascii(domain);
  out.resize(start);
  return parse_ipv4(ascii, out);
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) noexcept {
  return FORBIDDEN_HOST[c];
}

bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    // A host that starts with '[' must also end with ']'. The brackets are stripped before the
    // IPv6 parser sees it.
    if (input.back() != ']' || input.size() < 2)
      return false;
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  if (is_opaque) {
    for (unsigned char c : input) {
      if (FORBIDDEN_HOST[c])
        return false;
    }
    append_encoded(out, input, sets::C0_CONTROL);
    return true;
  }

  // Fast path, one branch-free pass: an ASCII domain without percent-escapes is lower-cased
  // straight into the output.
  const std::size_t start = out.size();
  // The copy is lower-cased in place while each byte's flags are OR-ed into `seen`.
  out.append(input);  // copied, then lower-cased in place: no clearing before the write
  std::uint8_t seen = 0;
  for (char& c : std::span(out).subspan(start)) {
    const auto b = static_cast<unsigned char>(c);
    seen |= DOMAIN_BYTE[b];
    c = static_cast<char>(ascii_lower(b));
  }
  // Any SLOW_PATH byte throws away the fast result, even when forbidden bytes were also seen. The
  // slow path then leaves forbidden code points to `domain_to_ascii`.
  if (!(seen & SLOW_PATH)) {
    if (seen & FORBIDDEN)
      return false;
    return finish_domain(out, start);
  }
  out.resize(start);

  // Percent-decode, then take the UTF-8 decoding (U+FFFD for bad bytes, which ToASCII rejects).
  std::string bytes;
  bytes.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    // Only '%' followed by two hex digits is decoded; any other '%' is kept as a literal byte.
    if (c == '%' && i + 2 < input.size() &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      bytes.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                        hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      bytes.push_back(static_cast<char>(c));
    }
  }
  const std::optional<std::string> ascii = url::domain_to_ascii(bytes, false);
  if (!ascii)
    return false;
  out += *ascii;
  return finish_domain(out, start);
}

}  // namespace url::detail
