// What the window shows while downloads run, the same on every engine that has no download UI
// of its own: the running downloads summed into one strip, and the texts of the notices that
// say how one ended. Every text is for a Russian reader and built without the process locale,
// so the decimal comma never depends on how the program was started.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veskaro::shell::detail {

// How far one running download has got; the total is unknown until (and unless) the server
// says how large the file is, and the name until the file has a place on disk.
struct DownloadAmount {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::string name;
};

struct DownloadStripState {
  // Shown only while something downloads.
  bool visible = false;
  // From 0 to 1 when every running download's size is known; none means "size unknown", which
  // the strip shows as movement instead of a fill.
  std::optional<double> fraction;
  // "name — x МБ из y МБ, n %" when the size is known, "name — x МБ" when it is not; empty when
  // hidden. Several downloads are counted instead of named.
  std::string text;
};

// The strip for the downloads running now, summed.
[[nodiscard]] DownloadStripState summarise_downloads(std::span<const DownloadAmount> running);

// Bytes as decimal megabytes with one digit after the comma: 1'250'000 -> "1,3 МБ".
[[nodiscard]] std::string format_megabytes(std::uint64_t bytes);

// The strip's button that stops the running downloads, and what assistive technology calls it.
inline constexpr std::string_view DOWNLOAD_CANCEL_LABEL = "Отменить";
inline constexpr std::string_view DOWNLOAD_CANCEL_ACCESSIBLE_NAME = "Отменить загрузку";

// The question a window asks before it closes while a download runs, and its two answers.
inline constexpr std::string_view CLOSE_WHILE_DOWNLOADING_QUESTION =
    "Загрузка не завершена. Закрыть и прервать её?";
inline constexpr std::string_view CLOSE_AND_STOP_LABEL = "Закрыть";
inline constexpr std::string_view KEEP_OPEN_LABEL = "Не закрывать";

// A desktop notice about a download's end.
struct DownloadNotice {
  std::string summary;
  std::string body;
};

// Why a download failed, as far as the user can act on it.
enum class DownloadFailure : std::uint8_t {
  network,      // the server or the connection broke off
  destination,  // the file could not be written where it was going
  other,
};

// The reason in one Russian phrase.
[[nodiscard]] std::string_view download_failure_reason(DownloadFailure failure);

// The notice for a finished download: its file's name (the last component of its path).
[[nodiscard]] DownloadNotice finished_download_notice(std::string_view path);
// The notice for a failed download: the file's name, when known, and the reason.
[[nodiscard]] DownloadNotice failed_download_notice(std::string_view name, std::string_view reason);

}  // namespace veskaro::shell::detail
