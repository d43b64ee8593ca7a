/*
 * Encodes and decodes Punycode with the standard RFC 3492 parameters, using 32-bit arithmetic.
 * Every step that could overflow returns false. The encoder appends to out: first the basic
 * (ASCII) code points, then a '-' if any were present, then one variable-length integer for each
 * insertion of a larger code point. The decoder does the reverse, clearing out and inserting each
 * code point at the position its delta gives.
 */
#include "punycode.hpp"

#include <cstdint>
#include <limits>

namespace url::detail {
namespace {

constexpr std::uint32_t BASE = 36, T_MIN = 1, T_MAX = 26, SKEW = 38, DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72, INITIAL_N = 128;
constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / DAMP : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  // Each division by 35 adds 36 to k, until delta fits the threshold range; the final term is the
  // skewed remainder.
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

char encode_digit(std::uint32_t d) {
  // Values 0 to 25 become 'a' to 'z' and 26 to 35 become '0' to '9', so 27 encodes as '1'.
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Digit value of c, or BASE when c is not a Punycode digit.
std::uint32_t decode_digit(char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z')
    return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9')
    return static_cast<std::uint32_t>(c - '0' + 26);
  return BASE;
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  // Clamps k - bias to the range T_MIN to T_MAX.
  if (k <= bias)
    return T_MIN;
  if (k >= bias + T_MAX)
    return T_MAX;
  return k - bias;
}

}  // namespace

bool punycode_encode(std::u32string_view input, std::string& out) {
  std::uint32_t basic = 0;
  for (char32_t c : input) {
    // Basic code points are copied first, in their order; the delimiter follows only when there is
    // at least one.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  if (input.size() >= MAX)
    return false;
  const auto length = static_cast<std::uint32_t>(input.size());
  std::uint32_t handled = basic;
  if (basic > 0)
    out.push_back('-');
  std::uint32_t n = INITIAL_N, delta = 0, bias = INITIAL_BIAS;
  while (handled < length) {
    std::uint32_t m = MAX;
    for (char32_t c : input) {
      if (c >= n && c < m)
        m = c;
    }
    // Fails instead of letting delta wrap while it skips (m - n) rounds over handled + 1
    // positions.
    if (m - n > (MAX - delta) / (handled + 1))
      return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n) {
        if (++delta == 0)
          return false;
      }
      if (c == n) {
        std::uint32_t q = delta;
        // Writes q as a variable-length integer: each digit at or above its threshold t means more
        // follow, and the last digit is the first one below t.
        for (std::uint32_t k = BASE;; k += BASE) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t)
            break;
          out.push_back(encode_digit(t + (q - t) % (BASE - t)));
          q = (q - t) / (BASE - t);
        }
        out.push_back(encode_digit(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return true;
}

bool punycode_decode(std::string_view input, std::u32string& out) {
  out.clear();
  // Everything before the last '-' is basic; with no '-', the whole input is digits.
  const std::size_t last_dash = input.rfind('-');
  std::size_t pos = 0;
  if (last_dash != std::string_view::npos) {
    for (std::size_t i = 0; i < last_dash; ++i) {
      const auto c = static_cast<unsigned char>(input[i]);
      if (c >= 0x80)
        return false;
      out.push_back(c);
    }
    pos = last_dash + 1;
  }
  std::uint32_t n = INITIAL_N, i = 0, bias = INITIAL_BIAS;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (pos >= input.size())
        return false;
      const std::uint32_t digit = decode_digit(input[pos++]);
      if (digit >= BASE)
        return false;
      // Both digit * w and w * (BASE - t) are checked so that i and w never wrap.
      if (digit > (MAX - i) / w)
        return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t)
        break;
      if (w > MAX / (BASE - t))
        return false;
      w *= BASE - t;
    }
    const auto count = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > MAX - n)
      return false;
    // The quotient moves n ahead and the remainder is the position: with 3 code points, count is 4
    // and i = 9 gives n += 2 and an insertion at position 1.
    n += i / count;
    i %= count;
    if (n > 0x10FFFF)
      return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

}  // namespace url::detail
