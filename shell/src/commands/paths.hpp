// Path text operations for page commands. They follow the platform's path rules on text alone
// and touch no file, so a page learns nothing about the disk from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veskaro::shell::commands {

// posix: '/' separates, a leading '/' is the root.
// windows: '\' and '/' both separate; roots are a drive ("C:", "C:\"), a UNC share
// ("\\server\share"), a device namespace ("\\.\", "\\?\") or a lone separator. Results use '\'.
enum class PathStyle : std::uint8_t { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::posix;
#endif

// The last segment, without trailing separators ("" for a root or an empty path).
[[nodiscard]] std::string path_basename(PathStyle style, std::string_view path);
// Everything before the last segment ("." when there is no directory part).
[[nodiscard]] std::string path_dirname(PathStyle style, std::string_view path);
// The last segment's extension from its last '.', or "" (".profile" has none).
[[nodiscard]] std::string path_extname(PathStyle style, std::string_view path);
[[nodiscard]] bool path_is_absolute(PathStyle style, std::string_view path);
// Joins the non-empty parts with the separator, then normalizes ("." when all are empty).
[[nodiscard]] std::string path_join(PathStyle style, std::span<const std::string> parts);
// Folds "." and ".." and repeated separators; keeps a trailing separator.
[[nodiscard]] std::string path_normalize(PathStyle style, std::string_view path);
// Resolves the parts right to left into an absolute path, starting from `cwd` when none of
// them is absolute (on windows, when none is absolute on the device they name).
[[nodiscard]] std::string path_resolve(PathStyle style, std::span<const std::string> parts,
                                       std::string_view cwd);

}  // namespace veskaro::shell::commands
