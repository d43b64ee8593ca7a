/*
 * Keeps records in a vector in first-seen order, with a map from each label to its position there;
 * lookups go through the map, and new labels are only appended.
 */
#include "window_state/state_table.hpp"

namespace veskaro::shell::window_state {

const SavedWindowState* StateTable::find(std::string_view label) const {
  const auto it = index_.find(label);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

SavedWindowState* StateTable::find(std::string_view label) {
  const auto it = index_.find(label);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void StateTable::set(std::string_view label, const SavedWindowState& state) {
  // An existing label is overwritten where it stands and keeps its place in the order.
  insert_if_absent(label, state) = state;
}

SavedWindowState& StateTable::insert_if_absent(std::string_view label,
                                               const SavedWindowState& state) {
  if (auto* held = find(label)) {
    return *held;
  }
  // The size before appending is the new entry's position.
  index_.emplace(std::string(label), entries_.size());
  return entries_.emplace_back(std::string(label), state).second;
}

}  // namespace veskaro::shell::window_state
