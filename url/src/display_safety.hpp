// Whether a decoded domain label may be shown in Unicode without looking like another name.
#pragma once

#include <string_view>

namespace url::detail {

// True when the label uses one script (or one of the East Asian mixes with Latin that people
// write), holds no character made to look like a Latin letter in a Latin label, no combining mark
// on a Latin letter, and is not a Cyrillic or Greek word written only with Latin look-alikes (a
// Cyrillic one passes under a Cyrillic top-level domain, `cyrillic_tld`).
[[nodiscard]] bool label_is_safe_to_show(std::u32string_view label, bool cyrillic_tld);

// True when the label, decoded, is written in Cyrillic (the top-level domains .рф, .бел, ...).
[[nodiscard]] bool label_is_cyrillic(std::u32string_view label);

}  // namespace url::detail
