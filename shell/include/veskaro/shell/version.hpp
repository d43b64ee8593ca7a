// Semantic versions (SemVer 2.0) as the shell's package information carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // dot-separated identifiers, empty when none
  std::string build_metadata;  // dot-separated identifiers, empty when none

  // Strict SemVer 2.0: no leading zeros, no empty identifiers, no surrounding text.
  static Result<SemanticVersion> parse(std::string_view text);

  // MAJOR.MINOR.PATCH, then "-" pre-release and "+" build metadata when present.
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

}  // namespace veskaro::shell
