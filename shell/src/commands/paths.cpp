/*
 * Implements basename, dirname, extname, the absolute test, join, normalize and resolve for posix
 * or windows path text, with the style chosen on each call. Public functions dispatch on PathStyle
 * to private helpers; join and resolve first build one string and then fold it. normalize_segments
 * is the shared folder for "." and ".." segments and repeated separators; it takes the separator
 * to emit and a test for the separators to accept. Windows helpers split off a root first (a
 * drive, a UNC share found by scan_unc_root, a device namespace or a lone separator) and fold only
 * what follows it.
 */
#include "commands/paths.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace veskaro::shell::commands {

namespace {

// Signed positions: several scans run down to -1 or report "not found" as -1.
using Index = std::ptrdiff_t;

constexpr char POSIX_SEPARATOR = '/';
constexpr char WINDOWS_SEPARATOR = '\\';
// Rebuilt roots always begin with these two backslashes, even when the input spelled them with
// '/'.
constexpr std::string_view UNC_PREFIX = "\\\\";
// "\\.\" and "\\?\": the device namespace; its root is these four characters.
constexpr Index DEVICE_NAMESPACE_ROOT_LENGTH = 4;

// Names that Windows takes as devices in any folder; "CON:x" must not pass for a drive path.
// The superscript digits are UTF-8.
constexpr std::array<std::string_view, 28> WINDOWS_RESERVED_NAMES = {
    "CON",         "PRN",         "AUX",         "NUL",        "COM1",        "COM2",
    "COM3",        "COM4",        "COM5",        "COM6",       "COM7",        "COM8",
    "COM9",        "LPT1",        "LPT2",        "LPT3",       "LPT4",        "LPT5",
    "LPT6",        "LPT7",        "LPT8",        "LPT9",       "COM\xc2\xb9", "COM\xc2\xb2",
    "COM\xc2\xb3", "LPT\xc2\xb9", "LPT\xc2\xb2", "LPT\xc2\xb3"};

using SeparatorTest = bool (*)(char);

bool is_posix_separator(char c) {
  return c == POSIX_SEPARATOR;
}

bool is_windows_separator(char c) {
  return c == POSIX_SEPARATOR || c == WINDOWS_SEPARATOR;
}

// Accepts ASCII letters only, so no byte of a multi-byte UTF-8 character passes for a drive.
bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters change; every other byte, including those of UTF-8 sequences, passes through
// as it is.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of different lengths compare unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

Index length(std::string_view text) {
  return static_cast<Index>(text.size());
}

// There is no bounds check: callers keep i in [0, length).
char at(std::string_view text, Index i) {
  return text[static_cast<std::size_t>(i)];
}

// begin must not exceed the text's size, or substr throws; a count that runs past the end is cut
// short.
std::string_view slice(std::string_view text, Index begin, Index end) {
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Unlike slice, a begin past the end is clamped, so it yields an empty view.
std::string_view slice_from(std::string_view text, Index begin) {
  return text.substr(static_cast<std::size_t>(std::min(begin, length(text))));
}

Index last_index_of(std::string_view text, char c) {
  const auto found = text.rfind(c);
  return found == std::string_view::npos ? -1 : static_cast<Index>(found);
}

Index index_of(std::string_view text, char c, Index from = 0) {
  // A start at or past the end finds nothing, so a scan that resumes after a final colon ends with
  // -1.
  const auto found = text.find(c, static_cast<std::size_t>(from));
  return found == std::string_view::npos ? -1 : static_cast<Index>(found);
}

bool starts_with_drive(std::string_view path) {
  // A letter and then a colon at the front, as in "c:" or "C:x"; nothing is required after the
  // colon.
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

// Where the last UTF-8 character of a non-empty text begins.
Index last_character_start(std::string_view text) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) but never below index 0. For "ab" followed
  // by a two-byte character (four bytes in all), index 3 is a continuation byte and index 2 is
  // not, so 2 is returned. An empty text gives -1.
  constexpr unsigned char CONTINUATION_MASK = 0xc0;
  constexpr unsigned char CONTINUATION = 0x80;
  Index i = length(text) - 1;
  while (i > 0 && (static_cast<unsigned char>(at(text, i)) & CONTINUATION_MASK) == CONTINUATION) {
    --i;
  }
  return i;
}

// The text before the first colon names a reserved device. Without a colon, the path less its
// last character is checked, as node's path.win32 does ("CONx" normalizes to ".\CONx"):
// harmless, as the prefix keeps the path's meaning.
// A character outside the Basic Multilingual Plane leaves half of itself behind there, which
// names nothing.
bool is_windows_reserved_name(std::string_view path, Index colon) {
  constexpr Index LONGEST_BMP_CHARACTER = 3;
  // With a colon, the name runs up to it, so "con:x" checks "CON". Without one, it runs up to the
  // last character, so "CONx" checks "CON". An empty path gives -1 here, hence the max with 0.
  const Index end = colon >= 0 ? colon : std::max<Index>(last_character_start(path), 0);
  // "CON" followed by a four-byte character gives 7 − 3 = 4, which is above 3, so the name is not
  // checked.
  if (colon < 0 && length(path) - end > LONGEST_BMP_CHARACTER) {
    return false;
  }
  std::string upper(slice(path, 0, end));
  // The upper-casing is ASCII only, so the table's multi-byte entries still match byte for byte.
  std::ranges::transform(upper, upper.begin(), ascii_upper);
  return std::ranges::find(WINDOWS_RESERVED_NAMES, upper) != WINDOWS_RESERVED_NAMES.end();
}

// Folds "." and ".." segments and repeated separators. Leading ".." stay only when the path
// may climb above its start (a relative path).
std::string normalize_segments(std::string_view path, bool allow_above_root, char separator,
                               SeparatorTest is_separator) {
  // result never starts with a separator, because one is only added between segments; the callers
  // put back any root.
  std::string result;
  // A length of 2 on a segment ending in ".." marks a kept climb, which a later ".." must not
  // remove.
  Index last_segment_length = 0;
  Index last_slash = -1;
  // dots counts the segment's characters while all of them are dots and turns to -1 at the first
  // other one. Only 1 and 2 are special, so "..." and ".a" are ordinary names.
  int dots = 0;
  char code = 0;
  // Removes the last segment and its separator, then recomputes last_segment_length from the new
  // last separator, or from the whole text when none is left.
  const auto drop_last_segment = [&] {
    const Index cut = last_index_of(result, separator);
    if (cut == -1) {
      result.clear();
      last_segment_length = 0;
    } else {
      result.resize(static_cast<std::size_t>(cut));
      last_segment_length = length(result) - 1 - last_index_of(result, separator);
    }
  };
  // Runs one step past the end to flush the final segment: without a trailing separator, a virtual
  // '/' closes it, which both separator tests accept. After a trailing separator nothing is
  // pending, so the loop stops and that separator is not kept.
  for (Index i = 0; i <= length(path); ++i) {
    if (i < length(path)) {
      code = at(path, i);
    } else if (is_separator(code)) {
      break;
    } else {
      code = POSIX_SEPARATOR;
    }
    if (!is_separator(code)) {
      dots = code == '.' && dots != -1 ? dots + 1 : -1;
      continue;
    }
    // Each separator closes the segment running from last_slash + 1 to i. Because last_slash
    // starts at -1, a leading separator closes an empty segment.
    if (last_slash == i - 1 || dots == 1) {
      // An empty or "." segment: nothing to add.
    } else if (dots == 2) {
      // A ".." removes the previous segment unless result is empty or already ends in a kept "..".
      // For the relative path "a/b/../../../c", the first two ".." remove "b" and "a", and the
      // third has nothing to remove and is kept, giving "../c".
      const bool ends_in_climb = result.size() >= 2 && last_segment_length == 2 &&
                                 result.back() == '.' && result[result.size() - 2] == '.';
      if (!ends_in_climb && !result.empty()) {
        // Two characters or fewer can only be one segment, since result holds no leading
        // separator, so it is simply cleared.
        if (result.size() > 2) {
          drop_last_segment();
        } else {
          result.clear();
          last_segment_length = 0;
        }
        last_slash = i;
        dots = 0;
        continue;
      }
      // When climbing is not allowed (an absolute path), a ".." with nothing left to remove is
      // dropped, so "/../a" folds to "a".
      if (allow_above_root) {
        result += result.empty() ? ".." : std::string(1, separator) + "..";
        last_segment_length = 2;
      }
    } else {
      if (!result.empty()) {
        result += separator;
      }
      result += slice(path, last_slash + 1, i);
      last_segment_length = i - last_slash - 1;
    }
    last_slash = i;
    dots = 0;
  }
  return result;
}

// A root of the form "\\first\second" after the two leading separators, if the path has one.
struct UncRoot {
  // first points into the scanned path and is valid only while that text lives.
  std::string_view first;
  Index second_begin = 0;
  Index end = 0;  // just past the second part
};

// The caller has already checked the two leading separators, so the scan starts at index 2. For
// "\\server\share\x", first is "server", second_begin is 9 and end is 14. The scan fails when the
// first part is empty ("\\\x") or when nothing follows it ("\\server", "\\server\"), so even
// "\\.\" alone is no root.
std::optional<UncRoot> scan_unc_root(std::string_view path) {
  const Index len = length(path);
  Index j = 2;
  Index last = j;
  while (j < len && !is_windows_separator(at(path, j))) {
    ++j;
  }
  if (j >= len || j == last) {
    return std::nullopt;
  }
  const auto first = slice(path, last, j);
  last = j;
  while (j < len && is_windows_separator(at(path, j))) {
    ++j;
  }
  if (j >= len || j == last) {
    return std::nullopt;
  }
  last = j;
  while (j < len && !is_windows_separator(at(path, j))) {
    ++j;
  }
  return UncRoot{.first = first, .second_begin = last, .end = j};
}

// Only the first part is compared; whatever follows "." or "?" is left outside the root.
bool is_device_namespace(std::string_view first) {
  return first == "." || first == "?";
}

// ---------------------------------------------------------------- posix

std::string posix_normalize(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  // The root and the trailing separator are read from the raw text, because normalize_segments
  // drops both. "/../a/" folds to "a" and comes back as "/a/"; "./" folds to nothing and comes
  // back as "./".
  const bool absolute = path.front() == POSIX_SEPARATOR;
  const bool trailing_separator = path.back() == POSIX_SEPARATOR;
  auto result = normalize_segments(path, !absolute, POSIX_SEPARATOR, is_posix_separator);
  if (result.empty()) {
    if (absolute) {
      return "/";
    }
    return trailing_separator ? "./" : ".";
  }
  if (trailing_separator) {
    result += POSIX_SEPARATOR;
  }
  return absolute ? "/" + result : result;
}

std::string posix_dirname(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool has_root = path.front() == POSIX_SEPARATOR;
  Index end = -1;
  bool matched_slash = true;
  // Scans right to left, skipping trailing separators, for the separator that ends the directory
  // part; index 0 is never examined, so a leading root stays. "/a/b/" ends at 2 and gives "/a";
  // "/a" finds no separator and gives "/"; "//a" ends at 1 and returns "//".
  for (Index i = length(path) - 1; i >= 1; --i) {
    if (at(path, i) == POSIX_SEPARATOR) {
      if (!matched_slash) {
        end = i;
        break;
      }
    } else {
      matched_slash = false;
    }
  }
  if (end == -1) {
    return has_root ? "/" : ".";
  }
  if (has_root && end == 1) {
    return "//";
  }
  return std::string(slice(path, 0, end));
}

std::string posix_resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Walks the parts from the last one, prepending each non-empty part with a separator, and stops
  // after the first absolute one. Parts ["/x", "y", "../z"] build "/x/y/../z/", which folds to
  // "/x/z".
  for (auto part = parts.rbegin(); part != parts.rend() && !absolute; ++part) {
    if (part->empty()) {
      continue;
    }
    resolved = *part + POSIX_SEPARATOR + resolved;
    absolute = part->front() == POSIX_SEPARATOR;
  }
  // cwd comes in front only when no part was absolute. The result then counts as absolute only if
  // cwd does; a relative result keeps its leading "..".
  if (!absolute) {
    resolved = std::string(cwd) + POSIX_SEPARATOR + resolved;
    absolute = !cwd.empty() && cwd.front() == POSIX_SEPARATOR;
  }
  resolved = normalize_segments(resolved, !absolute, POSIX_SEPARATOR, is_posix_separator);
  if (absolute) {
    return "/" + resolved;
  }
  // The fold drops the trailing separator added above, so no result ends in one except the root
  // itself.
  return resolved.empty() ? "." : resolved;
}

// ---------------------------------------------------------------- windows

// The root of one path as resolving sees it.
struct WindowsRoot {
  std::string device;  // "C:", "\\server\share", "\\." or ""
  Index end = 0;       // where the rest of the path begins
  // absolute means a separator follows the root; "C:" alone names a device but stays relative.
  bool absolute = false;
};

// "C:\a" gives device "C:", end 3 and absolute; "C:a" gives end 2 and relative; "\a" gives end 1,
// absolute and no device.
WindowsRoot windows_resolve_root(std::string_view path) {
  WindowsRoot root;
  const Index len = length(path);
  if (len == 0) {
    return root;
  }
  const char code = path.front();
  if (len == 1) {
    if (is_windows_separator(code)) {
      root.end = 1;
      root.absolute = true;
    }
    return root;
  }
  if (is_windows_separator(code)) {
    root.absolute = true;
    root.end = 1;
    if (is_windows_separator(path[1])) {
      // When the UNC scan fails, as for "\\server", end stays 0 and the path is absolute with no
      // device, so its whole text is kept as segments.
      root.end = 0;
      if (const auto unc = scan_unc_root(path)) {
        if (is_device_namespace(unc->first)) {
          root.device = std::string(UNC_PREFIX) + std::string(unc->first);
          // The namespace root is taken as the first four characters, whatever follows; the device
          // is stored without its final separator.
          root.end = DEVICE_NAMESPACE_ROOT_LENGTH;
        } else {
          root.device = std::string(UNC_PREFIX) + std::string(unc->first) + WINDOWS_SEPARATOR +
                        std::string(slice(path, unc->second_begin, unc->end));
          root.end = unc->end;
        }
      }
    }
    return root;
  }
  if (starts_with_drive(path)) {
    root.device = std::string(path.substr(0, 2));
    root.end = 2;
    if (len > 2 && is_windows_separator(path[2])) {
      root.absolute = true;
      root.end = 3;
    }
  }
  return root;
}

// Without a per-drive working directory, a drive-relative path continues from `cwd` when that
// is on the same drive, or from the drive's root otherwise.
std::string windows_drive_cwd(std::string_view device, std::string_view cwd) {
  // Counts as another drive only when cwd begins with two different characters and has '\' as its
  // third; a device that is not two characters long never matches. Device "D:" with cwd "C:\w"
  // gives "D:\", while cwd "d:\w" is used as it is.
  const bool other_drive =
      !equal_ignoring_ascii_case(cwd.substr(0, 2), device) && cwd.size() > 2 && cwd[2] == '\\';
  return other_drive ? std::string(device) + WINDOWS_SEPARATOR : std::string(cwd);
}

std::string windows_resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string device;
  std::string tail;
  bool absolute = false;
  // Index -1 is a last step after all parts that reads cwd, or windows_drive_cwd's choice once a
  // device is known.
  for (Index i = static_cast<Index>(parts.size()) - 1; i >= -1; --i) {
    std::string path;
    if (i >= 0) {
      path = parts[static_cast<std::size_t>(i)];
      if (path.empty()) {
        continue;
      }
    } else if (device.empty()) {
      path = cwd;
    } else {
      path = windows_drive_cwd(device, cwd);
    }
    const auto root = windows_resolve_root(path);
    // The first device met, from the right, fixes the result's device; parts on any other device
    // are skipped whole.
    if (!root.device.empty()) {
      if (device.empty()) {
        device = root.device;
      } else if (!equal_ignoring_ascii_case(root.device, device)) {
        continue;  // a path on another device says nothing about this one
      }
    }
    // An absolute tail with no device keeps scanning left for one. ["\x"] with cwd "D:\w" takes
    // "D:" from cwd and yields "D:\x".
    if (absolute) {
      if (!device.empty()) {
        break;
      }
    } else {
      // Each part's text after its root is prepended, so the rightmost part ends up last. ["D:b"]
      // with cwd "C:\w" builds "b\", then prepends the empty rest of "D:\" plus a separator,
      // giving "\b\", and ends as "D:\b".
      tail = std::string(slice_from(path, root.end)) + WINDOWS_SEPARATOR + tail;
      absolute = root.absolute;
      if (absolute && !device.empty()) {
        break;
      }
    }
  }
  // Repeated separators from the joins collapse here. A relative result keeps its leading "..",
  // and with only a drive it stays drive-relative, as in "C:a".
  tail = normalize_segments(tail, !absolute, WINDOWS_SEPARATOR, is_windows_separator);
  if (absolute) {
    return device + WINDOWS_SEPARATOR + tail;
  }
  auto result = device + tail;
  return result.empty() ? "." : result;
}

// Normalizing keeps a path's meaning: a relative path whose first segment would read as a
// drive ("a:b" after folding) or a reserved device gets a leading ".\".
bool needs_current_folder_prefix(std::string_view path, std::string_view tail) {
  // "x/../a:b" has no root and folds to "a:b", which would read as drive "a:", so ".\a:b" is
  // returned instead.
  if (starts_with_drive(tail)) {
    return true;
  }
  // A path with a colon at its end or just before a separator, such as "ab:\c", is prefixed as
  // well.
  for (Index colon = index_of(path, ':'); colon != -1; colon = index_of(path, ':', colon + 1)) {
    if (colon == length(path) - 1 || is_windows_separator(at(path, colon + 1))) {
      return true;
    }
  }
  return false;
}

std::string windows_normalize(std::string_view path) {
  const Index len = length(path);
  if (len == 0) {
    return ".";
  }
  const char code = path.front();
  if (len == 1) {
    // A lone character: '/' becomes '\', and anything else, '\' included, stays as it is.
    return is_posix_separator(code) ? std::string(1, WINDOWS_SEPARATOR) : std::string(path);
  }
  Index root_end = 0;
  std::optional<std::string> device;
  bool absolute = false;
  if (is_windows_separator(code)) {
    absolute = true;
    root_end = 1;
    if (is_windows_separator(path[1])) {
      root_end = 0;
      // When the UNC scan fails, as for "\\server", root_end stays 0 with absolute set, so the
      // text folds as plain segments under one separator and gives "\server".
      if (const auto unc = scan_unc_root(path)) {
        if (is_device_namespace(unc->first)) {
          device = std::string(UNC_PREFIX) + std::string(unc->first);
          root_end = DEVICE_NAMESPACE_ROOT_LENGTH;
        } else if (unc->end == len) {
          // Only the share: its root ends with a separator.
          return std::string(UNC_PREFIX) + std::string(unc->first) + WINDOWS_SEPARATOR +
                 std::string(slice_from(path, unc->second_begin)) + WINDOWS_SEPARATOR;
        } else {
          device = std::string(UNC_PREFIX) + std::string(unc->first) + WINDOWS_SEPARATOR +
                   std::string(slice(path, unc->second_begin, unc->end));
          root_end = unc->end;
        }
      }
    }
  } else if (const Index colon = index_of(path, ':'); colon > 0) {
    if (is_drive_letter(code) && colon == 1) {
      device = std::string(path.substr(0, 2));
      root_end = 2;
      if (len > 2 && is_windows_separator(path[2])) {
        absolute = true;
        root_end = 3;
      }
    } else if (is_windows_reserved_name(path, colon)) {
      device = std::string(slice(path, 0, colon + 1));
      root_end = colon + 1;
    }
  }
  // Only the text after the root is folded; for an absolute path, a ".." that would climb above
  // the root is dropped.
  std::string tail = root_end < len ? normalize_segments(slice_from(path, root_end), !absolute,
                                                         WINDOWS_SEPARATOR, is_windows_separator)
                                    : std::string();
  // A relative path that folds to nothing becomes ".", so "C:" normalizes to "C:.".
  if (tail.empty() && !absolute) {
    tail = ".";
  }
  // The input's trailing separator comes back as '\', except when the tail is empty, as for "C:\",
  // whose separator the root supplies.
  if (!tail.empty() && is_windows_separator(path.back())) {
    tail += WINDOWS_SEPARATOR;
  }
  if (!absolute && !device && path.find(':') != std::string_view::npos &&
      needs_current_folder_prefix(path, tail)) {
    return ".\\" + tail;
  }
  // Reserved names get the prefix even after becoming a device: "CON:x" gives ".\CON:x".
  if (is_windows_reserved_name(path, index_of(path, ':'))) {
    return ".\\" + device.value_or("") + tail;
  }
  if (!device) {
    return absolute ? WINDOWS_SEPARATOR + tail : tail;
  }
  return absolute ? *device + WINDOWS_SEPARATOR + tail : *device + tail;
}

std::string windows_join(std::span<const std::string> parts) {
  std::string joined;
  std::string_view first_part;
  bool any = false;
  // The first non-empty part is kept as first_part for the UNC check below.
  for (const auto& part : parts) {
    if (part.empty()) {
      continue;
    }
    if (!any) {
      joined = part;
      first_part = part;
      any = true;
    } else {
      joined += WINDOWS_SEPARATOR;
      joined += part;
    }
  }
  if (!any) {
    return ".";
  }
  // A UNC root may only come from the first part: separators that the joining put in front of
  // a relative part must not make one. "\\server" alone stays as given.
  bool needs_replace = true;
  Index slash_count = 0;
  // Counts the first part's leading separators, up to three. Exactly two followed by anything else
  // ("\\server...") set needs_replace to false, and the joined text keeps its UNC form.
  if (is_windows_separator(first_part[0])) {
    ++slash_count;
    if (first_part.size() > 1 && is_windows_separator(first_part[1])) {
      ++slash_count;
      if (first_part.size() > 2) {
        if (is_windows_separator(first_part[2])) {
          ++slash_count;
        } else {
          needs_replace = false;
        }
      }
    }
  }
  if (needs_replace) {
    // Counting then continues into the joined text. Parts ["\", "server"] join to "\\server",
    // which has two separators, so it becomes "\server" rather than a share root.
    while (slash_count < length(joined) && is_windows_separator(at(joined, slash_count))) {
      ++slash_count;
    }
    if (slash_count >= 2) {
      joined = WINDOWS_SEPARATOR + std::string(slice_from(joined, slash_count));
    }
  }
  return windows_normalize(joined);
}

bool windows_is_absolute(std::string_view path) {
  if (path.empty()) {
    return false;
  }
  // "C:" and "C:a" are drive-relative and therefore not absolute; any leading separator makes a
  // path absolute.
  return is_windows_separator(path[0]) ||
         (path.size() > 2 && starts_with_drive(path) && is_windows_separator(path[2]));
}

std::string windows_dirname(std::string_view path) {
  const Index len = length(path);
  if (len == 0) {
    return ".";
  }
  const char code = path.front();
  if (len == 1) {
    return is_windows_separator(code) ? std::string(path) : ".";
  }
  // root_end is where the root ends (-1 when there is none), and offset is the lowest index the
  // scan may look at, so a root's separators are never taken as the directory break.
  Index root_end = -1;
  Index offset = 0;
  if (is_windows_separator(code)) {
    root_end = offset = 1;
    if (is_windows_separator(path[1])) {
      if (const auto unc = scan_unc_root(path)) {
        if (unc->end == len) {
          return std::string(path);  // a share root is its own directory
        }
        // Moves past the separator after the share: "\\server\share\a" has root_end 15 and returns
        // "\\server\share\".
        root_end = offset = unc->end + 1;
      }
    }
  } else if (starts_with_drive(path)) {
    root_end = len > 2 && is_windows_separator(path[2]) ? 3 : 2;
    offset = root_end;
  }
  Index end = -1;
  bool matched_slash = true;
  // Uses the same right-to-left scan as posix: trailing separators are skipped, then the separator
  // before the last segment is found.
  for (Index i = len - 1; i >= offset; --i) {
    if (is_windows_separator(at(path, i))) {
      if (!matched_slash) {
        end = i;
        break;
      }
    } else {
      matched_slash = false;
    }
  }
  if (end == -1) {
    if (root_end == -1) {
      return ".";
    }
    // No break was found, so the root alone is the directory: "C:\a" gives "C:\" and "C:a" gives
    // "C:". The result is a slice of the input, so its separators stay as written.
    end = root_end;
  }
  return std::string(slice(path, 0, end));
}

// ---------------------------------------------------------------- both

// Where the file name part may begin: after a drive ("C:name") on windows.
Index name_scan_start(PathStyle style, std::string_view path) {
  return style == PathStyle::windows && starts_with_drive(path) ? 2 : 0;
}

SeparatorTest separator_test(PathStyle style) {
  return style == PathStyle::windows ? is_windows_separator : is_posix_separator;
}

}  // namespace

std::string path_basename(PathStyle style, std::string_view path) {
  const auto is_separator = separator_test(style);
  Index start = name_scan_start(style, path);
  const Index floor = start;
  Index end = -1;
  bool matched_slash = true;
  // Scans right to left: end is set at the first non-separator, start just after the next
  // separator. "/a/b//" gives end 4 and start 3, so "b". A path made only of separators, or
  // windows "C:", leaves end at -1 and gives "".
  for (Index i = length(path) - 1; i >= floor; --i) {
    if (is_separator(at(path, i))) {
      if (!matched_slash) {
        start = i + 1;
        break;
      }
    } else if (end == -1) {
      matched_slash = false;
      end = i + 1;
    }
  }
  if (end == -1) {
    return {};
  }
  return std::string(slice(path, start, end));
}

std::string path_dirname(PathStyle style, std::string_view path) {
  return style == PathStyle::windows ? windows_dirname(path) : posix_dirname(path);
}

std::string path_extname(PathStyle style, std::string_view path) {
  const auto is_separator = separator_test(style);
  const Index start = name_scan_start(style, path);
  Index start_dot = -1;
  Index start_part = start;
  Index end = -1;
  bool matched_slash = true;
  // 0: no character before the last dot yet; 1: a dot there too; -1: another character.
  int pre_dot_state = 0;
  // start_dot is the last dot of the last segment. ".profile" has no character before its dot, so
  // the state stays 0 and "" comes back; "a.b.c" gives ".c", and "a." gives ".".
  for (Index i = length(path) - 1; i >= start; --i) {
    const char code = at(path, i);
    if (is_separator(code)) {
      if (!matched_slash) {
        start_part = i + 1;
        break;
      }
      continue;
    }
    if (end == -1) {
      matched_slash = false;
      end = i + 1;
    }
    if (code == '.') {
      if (start_dot == -1) {
        start_dot = i;
      } else if (pre_dot_state != 1) {
        pre_dot_state = 1;
      }
    } else if (start_dot != -1) {
      pre_dot_state = -1;
    }
  }
  // A ".." segment has a dot before its last dot and nothing else, so it has no extension: "x/.."
  // gives "".
  const bool dot_dot_name =
      pre_dot_state == 1 && start_dot == end - 1 && start_dot == start_part + 1;
  if (start_dot == -1 || end == -1 || pre_dot_state == 0 || dot_dot_name) {
    return {};
  }
  return std::string(slice(path, start_dot, end));
}

bool path_is_absolute(PathStyle style, std::string_view path) {
  if (style == PathStyle::windows) {
    return windows_is_absolute(path);
  }
  return !path.empty() && path.front() == POSIX_SEPARATOR;
}

std::string path_join(PathStyle style, std::span<const std::string> parts) {
  if (style == PathStyle::windows) {
    return windows_join(parts);
  }
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) {
      continue;
    }
    if (!joined.empty()) {
      joined += POSIX_SEPARATOR;
    }
    joined += part;
  }
  // Parts ["a", "", "../b"] join to "a/../b" and normalize to "b".
  return joined.empty() ? "." : posix_normalize(joined);
}

std::string path_normalize(PathStyle style, std::string_view path) {
  return style == PathStyle::windows ? windows_normalize(path) : posix_normalize(path);
}

std::string path_resolve(PathStyle style, std::span<const std::string> parts,
                         std::string_view cwd) {
  return style == PathStyle::windows ? windows_resolve(parts, cwd) : posix_resolve(parts, cwd);
}

}  // namespace veskaro::shell::commands
