// The window-state file: a strict reader, a writer with one exact layout, and the file's
// reading and atomic replacement on disk.
#pragma once

#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"
#include "window_state/state_table.hpp"

namespace veskaro::shell::window_state {

// Accepts exactly one JSON object of label -> record. A record needs each of its ten members
// once, with its type and range, and may have an eleventh, "zoom" (100 % without it); other
// members are skipped. Any duplicate name among the
// labels or among a record's members rejects the text, since one of the two would be lost.
[[nodiscard]] Result<StateTable> parse_state_file(std::string_view text);

// Two-space indented, members in their fixed order, labels in table order, no final line
// break; "{}" for an empty table.
[[nodiscard]] std::string serialise_state_file(const StateTable& table);

[[nodiscard]] Result<StateTable> read_state_file(const std::string& path);

// Creates the file's folder as needed, then replaces the file as a whole: a failure at any
// point leaves the previous file as it was.
Status write_state_file(const std::string& path, const StateTable& table);

}  // namespace veskaro::shell::window_state
