// The user's XDG base folders, found without any toolkit: the program needs its settings folder
// while it is built, before the toolkit is loaded.
#pragma once

#include <optional>
#include <string>

#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"

namespace veskaro::shell::posix {

// The parts of the environment the base folders come from.
struct BaseFolderEnvironment {
  std::optional<std::string> home;         // HOME, or the password database's home
  std::optional<std::string> config_home;  // XDG_CONFIG_HOME
  std::optional<std::string> data_home;    // XDG_DATA_HOME
  std::optional<std::string> cache_home;   // XDG_CACHE_HOME
};

[[nodiscard]] BaseFolderEnvironment current_base_folder_environment();

// The variable's value, or nothing when it is unset.
[[nodiscard]] std::optional<std::string> environment_value(const char* name);

// Whether a folder from the environment counts: the XDG rules ignore relative paths.
[[nodiscard]] bool is_absolute(const std::optional<std::string>& path);

// HOME when it is an absolute path, else the home the password database gives this user.
[[nodiscard]] std::optional<std::string> home_of_this_user();

// Whether base_folder answers for this role (home, config, data, cache).
[[nodiscard]] bool is_base_folder(UserFolder folder) noexcept;

// The XDG variable when it holds an absolute path (relative ones are invalid by the XDG rules
// and count as unset), else its default under home: ~/.config, ~/.local/share, ~/.cache.
[[nodiscard]] Result<std::string> base_folder(UserFolder folder,
                                              const BaseFolderEnvironment& environment);

}  // namespace veskaro::shell::posix
