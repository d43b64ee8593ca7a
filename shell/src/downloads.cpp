/*
 * Decides where a download is saved and whether it may start. A page's suggested name is cut to
 * its last component and fitted to a byte limit, then placed at a path no entry holds yet, in the
 * configured folder or the home download folder. AutomaticDownloadGate rations the downloads that
 * no press accounts for. DownloadTracker carries one download from the handler's choice of
 * destination to a single report of its end.
 */
#include "downloads.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

namespace veskaro::shell::detail {

namespace {

constexpr std::string_view FALLBACK_NAME = "download";

}  // namespace

// Both separators count, so "..\\..\\x.txt" and "a/b/x.txt" both give "x.txt"; "dir/" leaves an
// empty name and gives the fallback.
std::string safe_download_name(std::string_view suggested) {
  const auto cut = suggested.find_last_of("/\\");
  const auto name = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") {
    return std::string(FALLBACK_NAME);
  }
  return fit_download_name(name);
}

std::string fit_download_name(std::string_view name) {
  if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) {
    return std::string(name);
  }
  // A dot at position 0 marks a hidden name, not an extension. Example: a 250-byte name ending in
  // ".pdf" keeps ".pdf" and the first 196 bytes of its stem, 200 bytes in all; an extension over
  // 32 bytes is cut along with the stem.
  const auto dot = name.rfind('.');
  const bool keeps_extension =
      dot != std::string_view::npos && dot != 0 && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES;
  const auto extension = keeps_extension ? name.substr(dot) : std::string_view();
  auto stem = name.substr(0, MAX_DOWNLOAD_NAME_BYTES - extension.size());
  // Never half a character: back off over UTF-8 continuation bytes to the lead byte, and drop it.
  const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; };
  // A continuation byte right after the cut means the cut split a character; after backing off,
  // the result can be up to three bytes under the limit.
  if (stem.size() < name.size() && continues(name[stem.size()])) {
    while (!stem.empty() && continues(stem.back())) {
      stem.remove_suffix(1);
    }
    if (!stem.empty()) {
      stem.remove_suffix(1);
    }
  }
  return std::string(stem) + std::string(extension);
}

bool entry_exists(const std::string& path) {
  std::error_code error;
  // symlink_status looks at the entry itself: a dangling link still counts as taken.
  const auto status = std::filesystem::symlink_status(path, error);
  // Any type but not_found counts as taken, including the none that a failed query reports.
  return status.type() != std::filesystem::file_type::not_found;
}

std::string unique_download_path(std::string_view folder, std::string_view name,
                                 const EntryExists& exists) {
  // Joined as text: a path object would recode the bytes where narrow text is not UTF-8.
  const auto in_folder = [folder](std::string_view entry) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/' &&
        path.back() != static_cast<char>(std::filesystem::path::preferred_separator)) {
      path.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    }
    return path.append(entry);
  };
  // Candidates are tried in order until exists says no, so the first free n wins; "a.tar.gz" goes
  // on as "a.tar (1).gz" and ".env" as ".env (1)".
  auto first = in_folder(name);
  if (!exists(first)) {
    return first;
  }
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const auto stem = has_extension ? name.substr(0, dot) : name;
  const auto extension = has_extension ? name.substr(dot) : std::string_view();
  for (unsigned n = 1;; ++n) {
    auto candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
    auto path = in_folder(candidate);
    if (!exists(path)) {
      return path;
    }
  }
}

std::string download_folder(std::optional<std::string_view> configured, std::string_view home) {
  const auto normal = [](std::string_view path) {
    auto text = std::filesystem::path(path).lexically_normal().string();
    // Without this, "/home/u/" and "/home/u" would compare unequal and the home folder would pass
    // as configured; the root "/" keeps its slash. The configured text is returned as given, not
    // normalised.
    while (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    }
    return text;
  };
  if (configured && !configured->empty() && normal(*configured) != normal(home)) {
    return std::string(*configured);
  }
  return (std::filesystem::path(home) / DOWNLOAD_FOLDER_NAME).string();
}

void AutomaticDownloadGate::user_acted(Clock::time_point when) {
  action_ = when;
}

DownloadGateVerdict AutomaticDownloadGate::decide(Clock::time_point now) {
  // Trace: a press at t and a download at t+2 s is allowed, uses up the press and leaves the
  // period untouched. With no press, the first download starts the 60 s period; a second inside it
  // gets refuse_and_report and a third refuse, until a press or the period's end.
  const bool recent_action = action_ && now >= *action_ && now - *action_ <= USER_ACTION_WINDOW;
  // A clock that went back counts as a period gone by: nothing is held for good.
  const bool period_over = !last_automatic_ || now < *last_automatic_ ||
                           now - *last_automatic_ >= AUTOMATIC_DOWNLOAD_PERIOD;
  if (recent_action || period_over) {
    if (recent_action) {
      action_.reset();
    } else {
      last_automatic_ = now;
    }
    // Any allowed download ends the run of refusals, so the next refusal writes a line again.
    reported_ = false;
    return DownloadGateVerdict::allow;
  }
  if (reported_) {
    return DownloadGateVerdict::refuse;
  }
  reported_ = true;
  return DownloadGateVerdict::refuse_and_report;
}

DownloadTracker::DownloadTracker(std::string label, DownloadHandler handler)
    : label_(std::move(label)), handler_(std::move(handler)) {}

std::optional<std::string> DownloadTracker::start(std::string url, std::string proposed) {
  // proposed is copied, not moved, because it stays the answer when there is no handler or the
  // handler leaves the event unchanged.
  DownloadEvent event = DownloadRequested{std::move(url), proposed};
  if (handler_ && !handler_(WebviewInfo{label_}, event)) {
    // Marked failed so that a later finish reports success as false.
    failed_ = true;
    return std::nullopt;
  }
  // A handler that replaced the event with another kind changed nothing it could change.
  auto* settled = std::get_if<DownloadRequested>(&event);
  return settled != nullptr ? std::move(settled->destination) : std::move(proposed);
}

void DownloadTracker::finish(std::string url, std::optional<std::string> path) {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (!handler_) {
    return;
  }
  // success is false after fail() or a cancelling handler, whatever path the engine reports.
  DownloadEvent event =
      DownloadFinished{.url = std::move(url), .path = std::move(path), .success = !failed_};
  (void)handler_(WebviewInfo{label_}, event);
}

}  // namespace veskaro::shell::detail
