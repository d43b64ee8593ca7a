// The program's only diagnostics channel: single lines on standard error.
#pragma once

#include <string_view>

namespace veskaro::shell {

// Writes the prefix, the detail and a line break as one write, so lines never interleave.
void report_failure(std::string_view prefix, std::string_view detail);

}  // namespace veskaro::shell
