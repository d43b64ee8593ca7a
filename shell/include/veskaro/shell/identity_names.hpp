// Names of per-user folders and system objects, derived from the application identifier.
#pragma once

#include <string>
#include <string_view>

namespace veskaro::shell {

struct SingleInstanceNames {
  std::string mutex;         // identifier + "-sim"
  std::string window_class;  // identifier + "-sic"
  std::string window_name;   // identifier + "-siw"
};

[[nodiscard]] SingleInstanceNames single_instance_names(std::string_view identifier);

// The folder below the user's roaming (Windows) or XDG config (Linux) folder that holds
// small state files, and the folder below the local data folder that holds the web profile.
// Both are the identifier itself, with no case change or escaping.
[[nodiscard]] std::string state_folder_name(std::string_view identifier);
[[nodiscard]] std::string profile_folder_name(std::string_view identifier);

}  // namespace veskaro::shell
