// What the shell does with a download, the same on every engine: where a file goes, and when a
// download counts as finished.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::detail {

// The longest name a download is saved under, in bytes. File systems take 255; the engine's
// name for the unfinished file and the " (n)" that keeps names apart need the rest.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES = 200;
// An extension longer than this is no extension worth keeping whole.
inline constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 32;

// The name a suggested file name is saved under: its last path component, or "download" when
// that is empty or a dot entry, so a page can never steer the file out of the folder; a name too
// long for the file system is shortened to fit (fit_download_name).
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// The name cut to MAX_DOWNLOAD_NAME_BYTES at a character's edge, its stem shortened so that its
// extension stays whole.
[[nodiscard]] std::string fit_download_name(std::string_view name);

// Whether anything (a file, a folder, a link, even a dangling one) is at the path.
using EntryExists = std::function<bool(const std::string& path)>;
[[nodiscard]] bool entry_exists(const std::string& path);

// A path in the folder that holds nothing yet: the name itself, else "stem (n).ext" with the
// smallest free n, as browsers do, so an existing entry is never overwritten or followed.
[[nodiscard]] std::string unique_download_path(std::string_view folder, std::string_view name,
                                               const EntryExists& exists = entry_exists);

// Where downloads go when the user has no download folder of their own: a folder in the home
// folder, made for the user alone when missing, as browsers do.
inline constexpr std::string_view DOWNLOAD_FOLDER_NAME = "Downloads";

// The configured download folder, else "Downloads" in the home folder. A configured folder that
// is the home folder itself counts as none (the desktop's way of saying "not set"), so files
// never land loose in the home folder.
[[nodiscard]] std::string download_folder(std::optional<std::string_view> configured,
                                          std::string_view home);

// The engine does not say whether a download came from a user's action. A window may start one
// download on its own in each AUTOMATIC_DOWNLOAD_PERIOD, whatever documents it loads meanwhile
// (a page that reloads or moves on to the next document would otherwise save one file each
// time); each other one needs a key or button press in the window shortly before, and each press
// allows one.
inline constexpr std::chrono::milliseconds USER_ACTION_WINDOW{5000};
inline constexpr std::chrono::seconds AUTOMATIC_DOWNLOAD_PERIOD{60};

// The line a refused run of downloads writes: the prefix, the first refused address, the reason.
inline constexpr std::string_view DOWNLOAD_REFUSED_PREFIX = "download refused: ";
inline constexpr std::string_view DOWNLOAD_REFUSED_REASON =
    ": the page started it on its own; until a key or mouse press in the window, further "
    "downloads it starts are refused";

enum class DownloadGateVerdict : std::uint8_t {
  allow,
  refuse_and_report,  // the first refusal since the last allowed download: one line
  refuse,             // later ones of the same run: counted in no line
};

class AutomaticDownloadGate {
 public:
  using Clock = std::chrono::steady_clock;

  void user_acted(Clock::time_point when);
  [[nodiscard]] DownloadGateVerdict decide(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_automatic_;  // the last download no press let through
  bool reported_ = false;
  std::optional<Clock::time_point> action_;  // an unused user action
};

// One download of one web view: asks the window's handler where it goes and reports its end
// once. Engines may report a failure and then a finish; only a download that neither failed nor
// was cancelled succeeded.
class DownloadTracker {
 public:
  DownloadTracker(std::string label, DownloadHandler handler);

  // The destination the handler settled on, or nothing when it cancelled the download.
  [[nodiscard]] std::optional<std::string> start(std::string url, std::string proposed);
  void fail() noexcept { failed_ = true; }
  // The saved file's path when there is one; reports to the handler once.
  void finish(std::string url, std::optional<std::string> path);

 private:
  std::string label_;
  DownloadHandler handler_;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace veskaro::shell::detail
