// What the shell does with a download, the same on every engine: where a file goes, and when a
// download counts as finished.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::detail {

// The name a suggested file name is saved under: its last path component, or "download" when
// that is empty or a dot entry, so a page can never steer the file out of the folder.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// Whether anything (a file, a folder, a link, even a dangling one) is at the path.
using EntryExists = std::function<bool(const std::string& path)>;
[[nodiscard]] bool entry_exists(const std::string& path);

// A path in the folder that holds nothing yet: the name itself, else "stem (n).ext" with the
// smallest free n, as browsers do, so an existing entry is never overwritten or followed.
[[nodiscard]] std::string unique_download_path(std::string_view folder, std::string_view name,
                                               const EntryExists& exists = entry_exists);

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
