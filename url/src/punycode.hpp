// Punycode (RFC 3492) for IDNA labels.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Appends the Punycode form of `input` (without "xn--") to `out`. False on overflow.
[[nodiscard]] bool punycode_encode(std::u32string_view input, std::string& out);

// Decodes `input` (without "xn--") into `out`. False on malformed input or overflow.
[[nodiscard]] bool punycode_decode(std::string_view input, std::u32string& out);

}  // namespace url::detail
