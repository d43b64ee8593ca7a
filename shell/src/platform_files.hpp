// File operations whose safe form differs by operating system. Paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {

// The whole content of a regular file.
[[nodiscard]] Result<std::string> read_whole_file(const std::string& path);

// Creates the folder and any missing parents; an existing folder is fine.
Status create_folders(const std::string& path);

// Replaces the file's content as one step: the bytes go to a new file in the same folder,
// reach the disk, and only then take the old file's name. On failure the old file stays whole
// and no new file is left behind.
Status replace_file(const std::string& path, std::string_view contents);

}  // namespace veskaro::shell::detail
