/*
 * Hands out numbered handles for resources tied to an owner window label, and lets only that owner
 * close one. When a window goes, every resource it owns is dropped. All entries live in one map
 * keyed by handle.
 */
#include "commands/resource_table.hpp"

#include <utility>

namespace veskaro::shell::commands {

ResourceHandle ResourceTable::add(std::string_view owner_label, std::any resource) {
  // Post-increment, so the first handle is 1.
  const ResourceHandle handle = next_handle_++;
  resources_.emplace(handle,
                     Entry{.owner = std::string(owner_label), .resource = std::move(resource)});
  return handle;
}

Status ResourceTable::close(std::string_view caller_label, ResourceHandle handle) {
  const auto it = resources_.find(handle);
  if (it == resources_.end() || it->second.owner != caller_label) {
    return Error{ErrorKind::not_found, "no resource with handle " + std::to_string(handle)};
  }
  resources_.erase(it);
  return success();
}

void ResourceTable::forget_window(std::string_view label) {
  std::erase_if(resources_, [&](const auto& entry) { return entry.second.owner == label; });
}

}  // namespace veskaro::shell::commands
