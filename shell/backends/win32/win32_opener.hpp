// The system URL opener on Windows: the user's default handler through the shell.
#pragma once

#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::win32 {

// Hands the address to its scheme's default handler; never shows a box of its own.
Status open_with_default_handler(std::string_view url);

// Opens the file's folder in the file manager with the file selected.
Status reveal_in_folder(std::string_view path);

}  // namespace veskaro::shell::win32
