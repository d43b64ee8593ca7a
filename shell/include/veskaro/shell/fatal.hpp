// Fail-fast process end: no exit handlers, no clean-up.
#pragma once

#include <string_view>

namespace veskaro::shell {

// Writes the report and a line break to standard error, then aborts the process.
[[noreturn]] void fail_fast(std::string_view report) noexcept;

}  // namespace veskaro::shell
