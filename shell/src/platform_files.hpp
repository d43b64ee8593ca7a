// File operations whose safe form differs by operating system. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {

// The most the program reads of one of its own files (remembered answers, window state): far
// more than they ever hold, and little enough that a huge file costs nothing at start.
inline constexpr std::size_t OWN_FILE_LIMIT_BYTES = std::size_t{1} << 20;

// The whole content of a regular file of at most OWN_FILE_LIMIT_BYTES; a larger one is refused
// (ErrorKind::invalid_argument) without being read, as a malformed file would be.
[[nodiscard]] Result<std::string> read_whole_file(const std::string& path);

// Creates the folder and any missing parents; an existing folder is fine.
Status create_folders(const std::string& path);

// Replaces the file's content as one step: the bytes go to a new file in the same folder,
// reach the disk, and only then take the old file's name. On failure the old file stays whole
// and no new file is left behind.
Status replace_file(const std::string& path, std::string_view contents);

// Removes what replace_file leaves beside the path when the process is killed mid-way, so such
// leftovers never pile up; called before the file is first read. Only regular files of the
// temporary name's exact form are removed.
void remove_stale_replacements(const std::string& path);

}  // namespace veskaro::shell::detail
