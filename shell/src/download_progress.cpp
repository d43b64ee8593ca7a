#include "download_progress.hpp"

#include <algorithm>

namespace veskaro::shell::detail {

namespace {

constexpr std::uint64_t BYTES_PER_MEGABYTE = 1'000'000;
constexpr std::uint64_t TENTHS_PER_UNIT = 10;
constexpr std::uint64_t PERCENT = 100;

constexpr std::string_view FINISHED_SUMMARY = "Файл загружен";
constexpr std::string_view FAILED_SUMMARY = "Не удалось загрузить файл";

std::string_view file_name_of(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string format_megabytes(std::uint64_t bytes) {
  // Rounded to the nearest tenth in integers, so large sizes lose nothing to floating point.
  const auto tenths = (bytes * TENTHS_PER_UNIT + BYTES_PER_MEGABYTE / 2) / BYTES_PER_MEGABYTE;
  return std::to_string(tenths / TENTHS_PER_UNIT) + "." + std::to_string(tenths % TENTHS_PER_UNIT) +
         " MB";
}

DownloadStripState summarise_downloads(std::span<const DownloadAmount> running) {
  if (running.empty()) {
    return {};
  }
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  bool total_known = true;
  for (const auto& download : running) {
    received += download.received;
    if (download.total) {
      // A server may send more than it announced; a download never counts past its own size.
      total += std::max(*download.total, download.received);
    } else {
      total_known = false;
    }
  }
  if (!total_known) {
    return {.visible = true, .fraction = std::nullopt, .text = format_megabytes(received)};
  }
  // Nothing left to fetch counts as done (an empty file, say).
  const auto percent = total == 0 ? PERCENT : received * PERCENT / total;
  const double fraction =
      total == 0 ? 1.0 : static_cast<double>(received) / static_cast<double>(total);
  return {.visible = true,
          .fraction = fraction,
          .text = format_megabytes(received) + " of " + format_megabytes(total) + ", " +
                  std::to_string(percent) + "%"};
}

DownloadNotice finished_download_notice(std::string_view path) {
  return {.summary = std::string(FINISHED_SUMMARY), .body = std::string(file_name_of(path))};
}

DownloadNotice failed_download_notice(std::string_view name, std::string_view reason) {
  if (name.empty()) {
    return {.summary = std::string(FAILED_SUMMARY), .body = std::string(reason)};
  }
  return {.summary = std::string(FAILED_SUMMARY),
          .body = std::string(name) + ": " + std::string(reason)};
}

}  // namespace veskaro::shell::detail
