#include "download_progress.hpp"

#include <algorithm>

namespace veskaro::shell::detail {

namespace {

constexpr std::uint64_t BYTES_PER_MEGABYTE = 1'000'000;
constexpr std::uint64_t TENTHS_PER_UNIT = 10;
constexpr std::uint64_t PERCENT = 100;

constexpr std::string_view NAME_SEPARATOR = " — ";
constexpr std::string_view SEVERAL_DOWNLOADS = "Загрузок: ";

constexpr std::string_view FINISHED_SUMMARY = "Файл загружен";
constexpr std::string_view FAILED_SUMMARY = "Не удалось загрузить файл";

std::string_view file_name_of(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Who the strip speaks of: the one download's name (once it has one), or how many run.
std::string strip_subject(std::span<const DownloadAmount> running) {
  if (running.size() > 1) {
    return std::string(SEVERAL_DOWNLOADS) + std::to_string(running.size());
  }
  return running.front().name;
}

std::string with_subject(const std::string& subject, const std::string& amounts) {
  return subject.empty() ? amounts : subject + std::string(NAME_SEPARATOR) + amounts;
}

}  // namespace

std::string format_megabytes(std::uint64_t bytes) {
  // Rounded to the nearest tenth in integers, so large sizes lose nothing to floating point and
  // the comma is ours, whatever the process locale says.
  const auto tenths = (bytes * TENTHS_PER_UNIT + BYTES_PER_MEGABYTE / 2) / BYTES_PER_MEGABYTE;
  return std::to_string(tenths / TENTHS_PER_UNIT) + "," + std::to_string(tenths % TENTHS_PER_UNIT) +
         " МБ";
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
    return {.visible = true,
            .fraction = std::nullopt,
            .text = with_subject(strip_subject(running), format_megabytes(received))};
  }
  // Nothing left to fetch counts as done (an empty file, say).
  const auto percent = total == 0 ? PERCENT : received * PERCENT / total;
  const double fraction =
      total == 0 ? 1.0 : static_cast<double>(received) / static_cast<double>(total);
  return {.visible = true,
          .fraction = fraction,
          .text = with_subject(strip_subject(running), format_megabytes(received) + " из " +
                                                           format_megabytes(total) + ", " +
                                                           std::to_string(percent) + " %")};
}

std::string_view download_failure_reason(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::network:
      return "связь с сервером прервалась";
    case DownloadFailure::destination:
      return "файл не удалось сохранить на диск";
    case DownloadFailure::other:
      break;
  }
  return "загрузка прервана";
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
