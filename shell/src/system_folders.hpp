// The user's folders the operating system's own rules give, without any toolkit: the program
// needs its settings folder while it is built, before a toolkit is loaded. Each system provides
// these (shell/platform/<system>/).
#pragma once

#include <string>

#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"

namespace veskaro::shell::detail {

// Whether system_folder answers for this folder (POSIX: the XDG base folders home, config,
// data and cache; Windows: every folder, from the shell's known folders).
[[nodiscard]] bool is_system_folder(UserFolder folder) noexcept;

[[nodiscard]] Result<std::string> system_folder(UserFolder folder);

}  // namespace veskaro::shell::detail
