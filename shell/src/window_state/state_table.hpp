// The store's table: window label -> saved state, in a stable order (the file's order, then
// labels as they first appear), so records the program does not touch are written back as read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veskaro/shell/window_state.hpp"

namespace veskaro::shell::window_state {

class StateTable {
 public:
  using Entry = std::pair<std::string, SavedWindowState>;

  [[nodiscard]] const SavedWindowState* find(std::string_view label) const;
  [[nodiscard]] SavedWindowState* find(std::string_view label);
  // Adds the label at the end, or replaces its record in place.
  void set(std::string_view label, const SavedWindowState& state);
  // Adds the label with this record only when it has none yet; returns the held record.
  SavedWindowState& insert_if_absent(std::string_view label, const SavedWindowState& state);

  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  friend bool operator==(const StateTable& a, const StateTable& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t, std::less<>> index_;  // label -> position in entries_
};

}  // namespace veskaro::shell::window_state
