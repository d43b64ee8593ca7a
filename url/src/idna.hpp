// UTS #46 ToASCII with the options the URL parser needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// CheckBidi and CheckJoiners are always on and processing is always nontransitional; the
// remaining flags are all tied to the caller's strictness.
struct ToAsciiOptions {
  bool check_hyphens = false;
  bool use_std3_ascii_rules = false;
  bool verify_dns_length = false;
};

[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::u32string_view domain,
                                                        const ToAsciiOptions& options);

}  // namespace url::detail
