// Unicode properties and NFC for IDNA, backed by the generated tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

enum class IdnaStatus : std::uint8_t { valid, mapped, disallowed, ignored, deviation };

struct IdnaEntry {
  IdnaStatus status;
  std::u32string_view mapping;  // only for MAPPED
};

[[nodiscard]] IdnaEntry idna_lookup(char32_t cp) noexcept;

// General_Category=Mark.
[[nodiscard]] bool is_combining_mark(char32_t cp) noexcept;
// Canonical_Combining_Class=Virama.
[[nodiscard]] bool is_virama(char32_t cp) noexcept;

// Joining_Type as the ContextJ rule needs it.
inline constexpr std::uint8_t JOINS_LEFT = 1;   // L or D
inline constexpr std::uint8_t JOINS_RIGHT = 2;  // R or D
inline constexpr std::uint8_t TRANSPARENT = 4;  // T
[[nodiscard]] std::uint8_t joining_type(char32_t cp) noexcept;

// Bidi_Class grouped the way the RFC 5893 rule uses it.
enum class Bidi : std::uint8_t { other, l, ral, an, en, nsm, neutral };
[[nodiscard]] Bidi bidi_class(char32_t cp) noexcept;

[[nodiscard]] std::uint8_t combining_class(char32_t cp) noexcept;

// Normalizes `s` to NFC in place.
void to_nfc(std::u32string& s);
[[nodiscard]] bool is_nfc(std::u32string_view s);

}  // namespace url::detail
