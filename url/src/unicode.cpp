/*
 * Answers Unicode property queries for IDNA and normalizes text to NFC, all from generated tables.
 * Each property is a run table: sorted run starts with one value per run, found by binary search.
 * NFC takes three passes over a scratch string: decomposition (Hangul syllables by arithmetic, the
 * rest from a sorted key table into a shared pool), reordering of non-starters by combining class,
 * and composition in place. is_nfc normalizes a copy and compares.
 */
#include "unicode.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace url::detail {
namespace {

#include "generated/unicode_tables.inc"

// Index of the run that contains cp, in a run table whose first start is 0.
template <std::size_t N>
std::size_t run_index(const char32_t (&starts)[N], char32_t cp) noexcept {
  // upper_bound finds the first start above cp, so the run before it holds cp; with starts {0,
  // 0x41, 0x5B} and cp 0x41 that gives 2 - 1 = 1. A first start of 0 keeps the index from
  // underflowing.
  return static_cast<std::size_t>(std::upper_bound(std::begin(starts), std::end(starts), cp) -
                                  std::begin(starts)) -
         1;
}

template <std::size_t N, typename V>
V run_value(const char32_t (&starts)[N], const V (&values)[N], char32_t cp) noexcept {
  return values[run_index(starts, cp)];
}

// There are 21 * 28 = 588 vowel and trailing pairs per leading consonant, and 19 * 588 = 11172
// syllables.
constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28;
constexpr char32_t N_COUNT = V_COUNT * T_COUNT, S_COUNT = L_COUNT * N_COUNT;

void decompose(char32_t cp, std::u32string& out) {
  if (cp >= S_BASE && cp < S_BASE + S_COUNT) {
    // For U+AC01, s = 1 gives L 0x1100, V 0x1161 and T 0x11A8. When s % 28 is 0 there is no
    // trailing consonant, so only two jamo are written.
    const char32_t s = cp - S_BASE;
    out.push_back(L_BASE + s / N_COUNT);
    out.push_back(V_BASE + (s % N_COUNT) / T_COUNT);
    if (s % T_COUNT != 0)
      out.push_back(T_BASE + s % T_COUNT);
    return;
  }
  const auto* it =
      std::lower_bound(std::begin(DECOMPOSITION_KEYS), std::end(DECOMPOSITION_KEYS), cp);
  if (it == std::end(DECOMPOSITION_KEYS) || *it != cp) {
    out.push_back(cp);
    return;
  }
  // The pool offset sits above the low 4 bits and the length in them, so one decomposition holds
  // at most 15 code points.
  const std::uint32_t v = DECOMPOSITION_VALUES[it - std::begin(DECOMPOSITION_KEYS)];
  out.append(DECOMPOSITION_POOL + (v >> 4), v & 15);
}

// The primary composite of a and b, or 0.
char32_t compose(char32_t a, char32_t b) noexcept {
  if (a >= L_BASE && a < L_BASE + L_COUNT && b >= V_BASE && b < V_BASE + V_COUNT) {
    return S_BASE + ((a - L_BASE) * V_COUNT + (b - V_BASE)) * T_COUNT;
  }
  // b must be above T_BASE because trailing index 0 means "none". For example, 0xAC00 with 0x11A8
  // gives 0xAC01.
  if (a >= S_BASE && a < S_BASE + S_COUNT && (a - S_BASE) % T_COUNT == 0 && b > T_BASE &&
      b < T_BASE + T_COUNT) {
    return a + (b - T_BASE);
  }
  const auto* it =
      std::lower_bound(std::begin(COMPOSITIONS), std::end(COMPOSITIONS), Composition{a, b, 0},
                       [](const Composition& x, const Composition& y) {
                         return x.first != y.first ? x.first < y.first : x.second < y.second;
                       });
  if (it != std::end(COMPOSITIONS) && it->first == a && it->second == b)
    return it->composite;
  return 0;
}

}  // namespace

IdnaEntry idna_lookup(char32_t cp) noexcept {
  const std::uint32_t v = run_value(IDNA_STARTS, IDNA_VALUES, cp);
  // The low 3 bits hold the status. A mapping keeps its length in bits 3 to 7 (at most 31) and its
  // pool offset from bit 8 up.
  const auto status = static_cast<IdnaStatus>(v & 7);
  if (status != IdnaStatus::mapped)
    return {status, {}};
  return {status, std::u32string_view(IDNA_MAPPING_POOL + (v >> 8), (v >> 3) & 31)};
}

bool is_combining_mark(char32_t cp) noexcept {
  return run_value(MARK_STARTS, MARK_VALUES, cp);
}
bool is_virama(char32_t cp) noexcept {
  return run_value(VIRAMA_STARTS, VIRAMA_VALUES, cp);
}
std::uint8_t joining_type(char32_t cp) noexcept {
  return run_value(JOINING_STARTS, JOINING_VALUES, cp);
}
Bidi bidi_class(char32_t cp) noexcept {
  return static_cast<Bidi>(run_value(BIDI_STARTS, BIDI_VALUES, cp));
}
std::uint8_t combining_class(char32_t cp) noexcept {
  return run_value(CCC_STARTS, CCC_VALUES, cp);
}

void to_nfc(std::u32string& s) {
  std::u32string d;
  d.reserve(s.size() + 8);
  for (char32_t cp : s)
    decompose(cp, d);

  // Canonical ordering: a stable insertion sort of each run of non-starters by class.
  for (std::size_t i = 1; i < d.size(); ++i) {
    // A starter or an equal class stops the move, so marks never cross a starter and equal classes
    // keep their order.
    const std::uint8_t c = combining_class(d[i]);
    if (c == 0)
      continue;
    std::size_t j = i;
    while (j > 0) {
      const std::uint8_t prev = combining_class(d[j - 1]);
      if (prev == 0 || prev <= c)
        break;
      std::swap(d[j - 1], d[j]);
      --j;
    }
  }

  // Canonical composition.
  if (d.empty()) {
    s.clear();
    return;
  }
  // starter is the output index of the last starter and out is the write index; output never gets
  // ahead of input, so d is compacted in place.
  std::size_t starter = 0;
  std::size_t out = 1;
  // Composition needs a starter; text that opens with a non-starter has none until the next one.
  bool have_starter = combining_class(d[0]) == 0;
  int last_class = have_starter ? 0 : 256;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const char32_t cp = d[i];
    const int cls = combining_class(cp);
    // Not blocked: nothing between the starter and cp, or everything between has a lower class.
    if (have_starter && (last_class < cls || last_class == 0)) {
      const char32_t composite = compose(d[starter], cp);
      if (composite != 0) {
        // The composed code point replaces the starter and cp is dropped; last_class stays the
        // same, so later marks are blocked exactly as before.
        d[starter] = composite;
        continue;
      }
    }
    if (cls == 0) {
      starter = out;
      have_starter = true;
    }
    // A kept starter sets last_class to 0, so the next starter can still compose with it, as a
    // Hangul L followed by V does.
    last_class = cls;
    d[out++] = cp;
  }
  d.resize(out);
  s.swap(d);
}

bool is_nfc(std::u32string_view s) {
  std::u32string copy(s);
  to_nfc(copy);
  return copy == s;
}

}  // namespace url::detail
