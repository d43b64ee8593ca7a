// Native resources that pages hold by number (images, menus, tray icons). A handle belongs to
// the window whose page made it; closing releases the resource.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::commands {

using ResourceHandle = std::uint64_t;

class ResourceTable {
 public:
  // Handles are never reused while the application runs.
  ResourceHandle add(std::string_view owner_label, std::any resource);
  // Unknown handles and another window's handles fail the same way: not_found.
  Status close(std::string_view caller_label, ResourceHandle handle);
  // The window is gone: its resources are released.
  void forget_window(std::string_view label);
  [[nodiscard]] std::size_t size() const noexcept { return resources_.size(); }

 private:
  struct Entry {
    std::string owner;
    std::any resource;
  };
  std::map<ResourceHandle, Entry> resources_;
  ResourceHandle next_handle_ = 1;
};

}  // namespace veskaro::shell::commands
