// What the window shows while downloads run, the same on every engine that has no download UI
// of its own: the running downloads summed into one strip, and the texts of the notices that
// say how one ended.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veskaro::shell::detail {

// How far one running download has got; the total is unknown until (and unless) the server
// says how large the file is.
struct DownloadAmount {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};

struct DownloadStripState {
  // Shown only while something downloads.
  bool visible = false;
  // From 0 to 1 when every running download's size is known; none means "size unknown", which
  // the strip shows as movement instead of a fill.
  std::optional<double> fraction;
  // "x MB of y MB, n%" when the size is known, "x MB" when it is not; empty when hidden.
  std::string text;
};

// The strip for the downloads running now, summed.
[[nodiscard]] DownloadStripState summarise_downloads(std::span<const DownloadAmount> running);

// Bytes as decimal megabytes with one digit after the point: 1'250'000 -> "1.3 MB".
[[nodiscard]] std::string format_megabytes(std::uint64_t bytes);

// A desktop notice about a download's end.
struct DownloadNotice {
  std::string summary;
  std::string body;
};

// The notice for a finished download: its file's name (the last component of its path).
[[nodiscard]] DownloadNotice finished_download_notice(std::string_view path);
// The notice for a failed download: the file's name, when known, and the engine's reason.
[[nodiscard]] DownloadNotice failed_download_notice(std::string_view name, std::string_view reason);

}  // namespace veskaro::shell::detail
