#include "display_safety.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace url::detail {

namespace {

#include "generated/script_tables.inc"

// The first scripts of the generated table, at the places the generator gives them.
enum Script : std::uint8_t {
  UNKNOWN = 0,
  COMMON = 1,
  INHERITED = 2,
  LATIN = 3,
  CYRILLIC = 4,
  GREEK = 5,
  HAN = 6,
  HIRAGANA = 7,
  KATAKANA = 8,
  HANGUL = 9,
  BOPOMOFO = 10,
};

constexpr char32_t KATAKANA_HIRAGANA_PROLONGED_SOUND = 0x30FC;

// Lower-case letters that read as a Latin letter (IDNA has already mapped case).
constexpr std::u32string_view CYRILLIC_LATIN_LOOKALIKES =
    U"\u0430\u0441\u0501\u0435\u04BB\u0456\u0458\u04CF\u043E\u0440\u051B\u0455\u051D\u0445\u0443"
    U"\u044A\u044C\u04BD\u043F\u0433\u0475\u0461";
constexpr std::u32string_view GREEK_LATIN_LOOKALIKES =
    U"\u03B1\u03B5\u03B9\u03BA\u03BD\u03BF\u03C1\u03C4\u03C5\u03C7\u03B3\u03C9";
// Latin letters beyond ASCII made to pass for an ASCII one (dotless i, script a, small capitals).
constexpr std::u32string_view LATIN_ASCII_LOOKALIKES =
    U"\u0131\u0138\u00FE\u0185\u01C0\u0237\u0251\u0261\u0269\u026A\u0274\u0280\u028F\uA7B5";
constexpr char32_t SMALL_CAPITALS_FIRST = 0x1D00;
constexpr char32_t SMALL_CAPITALS_LAST = 0x1D2B;

// The script mixes that people write with (Japanese, Chinese with Bopomofo, Korean); any other
// label has one script only.
constexpr std::array<std::uint32_t, 3> WRITTEN_MIXES = {
    (1U << LATIN) | (1U << HAN) | (1U << HIRAGANA) | (1U << KATAKANA),
    (1U << LATIN) | (1U << HAN) | (1U << BOPOMOFO),
    (1U << LATIN) | (1U << HAN) | (1U << HANGUL),
};

std::uint8_t script_of(char32_t cp) {
  const auto run = std::upper_bound(std::begin(SCRIPT_STARTS), std::end(SCRIPT_STARTS), cp) -
                   std::begin(SCRIPT_STARTS) - 1;
  return SCRIPT_VALUES[static_cast<std::size_t>(run)];
}

bool in(std::u32string_view set, char32_t cp) {
  return set.find(cp) != std::u32string_view::npos;
}

bool is_latin_lookalike(char32_t cp) {
  return in(LATIN_ASCII_LOOKALIKES, cp) ||
         (cp >= SMALL_CAPITALS_FIRST && cp <= SMALL_CAPITALS_LAST);
}

// Digits and the hyphen from ASCII, and the prolonged sound mark of Japanese words.
bool is_allowed_common(char32_t cp) {
  return (cp >= '0' && cp <= '9') || cp == '-' || cp == KATAKANA_HIRAGANA_PROLONGED_SOUND;
}

bool scripts_mix_as_written(std::uint32_t scripts) {
  if ((scripts & (scripts - 1)) == 0) {
    return true;
  }
  return std::any_of(WRITTEN_MIXES.begin(), WRITTEN_MIXES.end(),
                     [scripts](std::uint32_t mix) { return (scripts & ~mix) == 0; });
}

bool only_lookalikes(std::u32string_view label, std::u32string_view lookalikes) {
  return std::all_of(label.begin(), label.end(), [lookalikes](char32_t cp) {
    return in(lookalikes, cp) || (cp >= '0' && cp <= '9') || cp == '-';
  });
}

}  // namespace

bool label_is_safe_to_show(std::u32string_view label, bool cyrillic_tld) {
  std::uint32_t scripts = 0;
  std::uint8_t previous = UNKNOWN;
  std::uint8_t rare = UNKNOWN;  // the one script beyond the first 31 the label may use
  for (const char32_t cp : label) {
    const auto script = script_of(cp);
    if (script == UNKNOWN || (script == COMMON && !is_allowed_common(cp))) {
      return false;
    }
    // A mark on a Latin letter can make it look like another one ("i" with a dot above).
    if (script == INHERITED && (previous == LATIN || previous == UNKNOWN)) {
      return false;
    }
    if (script == LATIN && is_latin_lookalike(cp)) {
      return false;
    }
    if (script >= LATIN && script < 32) {
      scripts |= 1U << script;
    } else if (script >= 32) {
      if (rare != UNKNOWN && rare != script) {
        return false;
      }
      rare = script;
      scripts |= 1U << 31;
    }
    if (script != INHERITED) {
      previous = script;
    }
  }
  if (!scripts_mix_as_written(scripts)) {
    return false;
  }
  if (scripts == (1U << CYRILLIC)) {
    return cyrillic_tld || !only_lookalikes(label, CYRILLIC_LATIN_LOOKALIKES);
  }
  if (scripts == (1U << GREEK)) {
    return !only_lookalikes(label, GREEK_LATIN_LOOKALIKES);
  }
  return true;
}

bool label_is_cyrillic(std::u32string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(),
                                       [](char32_t cp) { return script_of(cp) == CYRILLIC; });
}

}  // namespace url::detail
