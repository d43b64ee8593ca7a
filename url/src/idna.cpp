/*
 * Converts a domain to its ASCII form under UTS #46, with hyphen, STD3 and DNS-length checks
 * chosen by the caller. uts46_to_ascii maps each code point, normalizes to NFC and splits on '.'.
 * It decodes and checks each label, runs the bidi rule over all labels once any label makes the
 * domain a bidi one, then re-encodes non-ASCII labels as Punycode. domain_to_ascii is the public
 * entry point: it decodes UTF-8, lower-cases ASCII input without UTS #46 when not strict, and then
 * rejects an empty result or forbidden domain code points.
 */
#include "idna.hpp"

#include <cstddef>
#include <vector>

#include "punycode.hpp"
#include "text.hpp"
#include "unicode.hpp"
#include "url/url.hpp"

namespace url::detail {
namespace {

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;

// Resource bounds, far above anything DNS can carry (63-octet labels, 253-octet names): Punycode
// is quadratic in the label length, so hostile megabyte-long labels fail instead of stalling.
constexpr std::size_t MAX_DOMAIN_CODE_POINTS = 1 << 16;
constexpr std::size_t MAX_PUNYCODE_LABEL = 1000;

// Matches only a lower-case prefix, which is enough because it is used on mapped text.
bool starts_with_xn(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool all_ascii(std::u32string_view s) {
  for (char32_t c : s) {
    if (c >= 0x80)
      return false;
  }
  return true;
}

// RFC 5892 Appendix A, rules 1 (ZERO WIDTH NON-JOINER) and 2 (ZERO WIDTH JOINER).
bool joiners_ok(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != ZWNJ && c != ZWJ)
      continue;
    // A joiner right after a virama passes at once; otherwise ZWJ fails and ZWNJ needs the joining
    // context below.
    if (i > 0 && is_virama(label[i - 1]))
      continue;
    if (c == ZWJ)
      return false;
    // (L|D) T* ZWNJ T* (R|D)
    std::size_t j = i;
    // Skips transparent code points to the left, so in "L T T ZWNJ" j stops at 1 and label[0] must
    // join to the left.
    while (j > 0 && (joining_type(label[j - 1]) & TRANSPARENT))
      --j;
    if (j == 0 || !(joining_type(label[j - 1]) & JOINS_LEFT))
      return false;
    std::size_t k = i + 1;
    while (k < label.size() && (joining_type(label[k]) & TRANSPARENT))
      ++k;
    if (k == label.size() || !(joining_type(label[k]) & JOINS_RIGHT))
      return false;
  }
  return true;
}

// The six conditions of RFC 5893 section 2, for a label of a bidi domain name.
bool bidi_ok(std::u32string_view label) {
  if (label.empty())
    return true;
  const Bidi first = bidi_class(label[0]);
  // The last character that is not NSM decides conditions 3 and 6.
  std::size_t end = label.size();
  // Trailing NSM are skipped; a label made only of NSM gets last == other and so fails either
  // branch below.
  while (end > 0 && bidi_class(label[end - 1]) == Bidi::nsm)
    --end;
  const Bidi last = end > 0 ? bidi_class(label[end - 1]) : Bidi::other;
  // A right-to-left label may hold only R/AL, EN, AN, neutral and NSM classes, never both EN and
  // AN, and must end in R/AL, EN or AN.
  if (first == Bidi::ral) {
    bool has_en = false, has_an = false;
    for (char32_t c : label) {
      switch (bidi_class(c)) {
        case Bidi::en:
          has_en = true;
          break;
        case Bidi::an:
          has_an = true;
          break;
        case Bidi::ral:
        case Bidi::neutral:
        case Bidi::nsm:
          break;
        case Bidi::l:
        case Bidi::other:
          return false;
      }
    }
    if (has_en && has_an)
      return false;
    return last == Bidi::ral || last == Bidi::en || last == Bidi::an;
  }
  // A left-to-right label may hold only L, EN, neutral and NSM classes and must end in L or EN.
  if (first == Bidi::l) {
    for (char32_t c : label) {
      switch (bidi_class(c)) {
        case Bidi::l:
        case Bidi::en:
        case Bidi::neutral:
        case Bidi::nsm:
          break;
        default:
          return false;
      }
    }
    return last == Bidi::l || last == Bidi::en;
  }
  // Once the domain counts as bidi, a label starting with any other class fails.
  return false;
}

// UTS #46 validity criteria, all but the bidi rule, which needs the whole domain.
bool label_valid(std::u32string_view label, bool decoded, const ToAsciiOptions& options) {
  // Mapped labels have already been through to_nfc, so only decoded Punycode needs the NFC test.
  if (decoded && !is_nfc(label))
    return false;
  if (options.check_hyphens) {
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-')
      return false;
    if (!label.empty() && (label.front() == '-' || label.back() == '-'))
      return false;
  } else if (starts_with_xn(label)) {
    // With hyphen checks off, only a decoded label can get here with an "xn--" prefix, because
    // uts46_to_ascii decodes every label that has one.
    return false;
  }
  if (!label.empty() && is_combining_mark(label[0]))
    return false;
  for (char32_t c : label) {
    // A dot can only come from decoded Punycode, since the mapped text was already split on dots.
    if (c == '.')
      return false;
    const IdnaStatus status = idna_lookup(c).status;
    if (status != IdnaStatus::valid && status != IdnaStatus::deviation)
      return false;
    if (options.use_std3_ascii_rules && c < 0x80 &&
        !(is_ascii_digit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z') || c == '-')) {
      return false;
    }
  }
  return joiners_ok(label);
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::u32string_view domain,
                                          const ToAsciiOptions& options) {
  // Fails before mapping, which can make the text longer than the input.
  if (domain.size() > MAX_DOMAIN_CODE_POINTS)
    return std::nullopt;
  // Map (nontransitional: deviations stay; disallowed code points stay and fail validation).
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : domain) {
    const IdnaEntry entry = idna_lookup(c);
    switch (entry.status) {
      case IdnaStatus::mapped:
        mapped.append(entry.mapping);
        break;
      case IdnaStatus::ignored:
        break;
      default:
        mapped.push_back(c);
        break;
    }
  }
  // Normalization comes after mapping, so the split below sees NFC text.
  to_nfc(mapped);

  // Convert/validate each label; xn-- labels are validated in their decoded form.
  std::vector<std::u32string> labels;
  std::size_t start = 0;
  bool bidi_domain = false;
  for (;;) {
    // Consecutive or trailing dots give empty labels; for example "a.b." yields "a", "b" and "".
    const std::size_t dot = mapped.find(U'.', start);
    std::u32string_view label(mapped.data() + start,
                              (dot == std::u32string::npos ? mapped.size() : dot) - start);
    std::u32string& current = labels.emplace_back();
    if (starts_with_xn(label)) {
      // The bound on the Punycode part keeps decoding time bounded; a non-ASCII code point after
      // "xn--" fails at once.
      if (!all_ascii(label) || label.size() - 4 > MAX_PUNYCODE_LABEL)
        return std::nullopt;
      std::string ascii(label.size() - 4, '\0');
      for (std::size_t i = 4; i < label.size(); ++i)
        ascii[i - 4] = static_cast<char>(label[i]);
      if (!punycode_decode(ascii, current))
        return std::nullopt;
      // An "xn--" label must decode to at least one non-ASCII code point.
      if (current.empty() || all_ascii(current))
        return std::nullopt;
      if (!label_valid(current, true, options))
        return std::nullopt;
    } else {
      current.assign(label);
      if (!label_valid(current, false, options))
        return std::nullopt;
    }
    // Any R/AL or AN code point in any label makes the bidi rule apply to every label, including
    // ASCII ones.
    for (char32_t c : current) {
      const Bidi b = bidi_class(c);
      if (b == Bidi::ral || b == Bidi::an)
        bidi_domain = true;
    }
    if (dot == std::u32string::npos)
      break;
    start = dot + 1;
  }
  if (bidi_domain) {
    for (const auto& label : labels) {
      if (!bidi_ok(label))
        return std::nullopt;
    }
  }

  std::string out;
  out.reserve(mapped.size() + 8);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0)
      out.push_back('.');
    const std::size_t label_start = out.size();
    // ASCII labels, including those decoded from Punycode and re-encoded, are copied as they are;
    // any other label gets "xn--" plus its Punycode.
    if (all_ascii(labels[i])) {
      for (char32_t c : labels[i])
        out.push_back(static_cast<char>(c));
    } else {
      if (labels[i].size() > MAX_PUNYCODE_LABEL)
        return std::nullopt;
      out += "xn--";
      if (!punycode_encode(labels[i], out))
        return std::nullopt;
    }
    if (options.verify_dns_length) {
      const std::size_t length = out.size() - label_start;
      // A trailing empty label is the root; in "example.com." the third label has length 0 and
      // still passes.
      const bool root = i + 1 == labels.size() && i > 0 && length == 0;
      if (!root && (length < 1 || length > 63))
        return std::nullopt;
    }
  }
  if (options.verify_dns_length) {
    // The total of 1 to 253 octets leaves out the root's trailing dot.
    const std::size_t length = !out.empty() && out.back() == '.' ? out.size() - 1 : out.size();
    if (length < 1 || length > 253)
      return std::nullopt;
  }
  return out;
}

}  // namespace url::detail

namespace url {

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::u32string code_points;
  detail::decode_utf8(domain, [&](char32_t c) { code_points.push_back(c); });
  // Strict mode turns on all three options: hyphen checks, STD3 rules and DNS lengths.
  if (be_strict) {
    return detail::uts46_to_ascii(code_points, {true, true, true});
  }
  std::optional<std::string> result;
  if (detail::is_ascii(domain)) {
    // Web compatibility: an ASCII domain is only lower-cased, whatever ToASCII would say.
    result.emplace(domain);
    for (char& c : *result)
      c = static_cast<char>(detail::ascii_lower(static_cast<unsigned char>(c)));
  } else {
    // Non-strict, non-ASCII input goes through UTS #46 with all three options off.
    result = detail::uts46_to_ascii(code_points, {});
    if (!result)
      return std::nullopt;
  }
  // Input that maps away to nothing, such as only ignored code points, fails here.
  if (result->empty())
    return std::nullopt;
  for (unsigned char c : *result) {
    // Forbidden domain code points.
    if (c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' ||
        c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
        c == '|') {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace url
