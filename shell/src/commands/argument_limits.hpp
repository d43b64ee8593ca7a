// The bounds on what a page may send with a call. The page channel refuses oversized argument
// text before anything is decoded; the decoder holds every member to the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veskaro::shell::commands {

// The whole argument text; large enough for any event payload a page should send.
inline constexpr std::size_t MAX_ARGUMENTS_BYTES = std::size_t{1} << 20;
// Objects and arrays nested deeper than this are refused before anything is built.
inline constexpr std::size_t MAX_ARGUMENTS_DEPTH = 32;
// One text member (a path, a label, a name). Windows' longest path is 32,767 characters.
inline constexpr std::size_t MAX_TEXT_BYTES = 32767;
// One list member (the parts of a path to join).
inline constexpr std::size_t MAX_LIST_ITEMS = 256;
// Integers a page can send exactly: JavaScript numbers are doubles.
inline constexpr std::int64_t MAX_SAFE_INTEGER = (std::int64_t{1} << 53) - 1;
// Window labels are short; a longer one names no window.
inline constexpr std::size_t MAX_LABEL_BYTES = 256;

}  // namespace veskaro::shell::commands
