// The host parser and serializer.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Parses `input` (valid UTF-8, non-empty unless is_opaque) and appends the serialized host to
// `out`. Returns false on failure, leaving `out` with unspecified extra bytes.
[[nodiscard]] bool parse_host(std::string_view input, bool is_opaque, std::string& out);

// Forbidden host code points (all ASCII).
[[nodiscard]] bool is_forbidden_host_code_point(unsigned char c) noexcept;

}  // namespace url::detail
