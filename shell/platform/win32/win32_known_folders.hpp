// The user's folders from the shell's known folders.
#pragma once

#include <string>

#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"

namespace veskaro::shell::win32 {

[[nodiscard]] Result<std::string> known_folder(UserFolder folder);

}  // namespace veskaro::shell::win32
