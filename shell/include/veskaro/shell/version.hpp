// Semantic versions (SemVer 2.0), the form of the version text the shell's package
// information carries.
#pragma once

#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

// Strict SemVer 2.0: MAJOR.MINOR.PATCH with optional "-" pre-release and "+" build metadata;
// no leading zeros, no empty identifiers, no surrounding text. Says what is wrong otherwise.
Status check_semantic_version(std::string_view text);

}  // namespace veskaro::shell
