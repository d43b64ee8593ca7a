// The program's only diagnostics channel: single lines on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskaro::shell {

// Outside text (an address a page made up, an error naming one) is cut to this many bytes in a
// line, so that one line stays readable whatever a page sends.
inline constexpr std::size_t MAX_REPORTED_TEXT_BYTES = 512;
// Marks where a text was cut.
inline constexpr std::string_view REPORT_CUT_MARK = "…";

// The text as it goes into a line: whole when short enough, else its start (never ending in
// half a UTF-8 character) followed by the cut mark.
[[nodiscard]] std::string shorten_for_report(std::string_view text);

// Writes the prefix, the detail and a line break as one write, so lines never interleave.
// The detail is shortened; a prefix that quotes outside text should use shorten_for_report.
void report_failure(std::string_view prefix, std::string_view detail);

}  // namespace veskaro::shell
