// What backends hand the core about their engines, and the shared rules the core runs on those
// facts for every backend alike: the new-window answer, the download gate and the report of
// each download's end, the presses that let a page's downloads and outside launches through, and
// the answer to a permission request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "downloads.hpp"
#include "veskaro/shell/webview.hpp"
#include "web_process_recovery.hpp"

namespace veskaro::shell::detail {

struct WindowObserver;

// Names one download for as long as the core follows it; never reused within a process.
using DownloadId = std::uint64_t;

// A user-initiated request with no press this close before it stands for a press the backend
// could not see (a web view whose input goes to another process); closer, it is that press.
inline constexpr std::chrono::milliseconds SAME_GESTURE_SPAN{1000};

class EngineFacts {
 public:
  using Clock = std::chrono::steady_clock;

  // Fills the observer's fact callbacks (presses, downloads) with this object's.
  void observe(WindowObserver& observer);

  void window_opened(const std::string& label, NewWindowHandler on_new_window,
                     DownloadHandler on_download, PermissionHandler on_permission = {},
                     PermissionHookFailedHandler on_permission_hook_failed = {});
  void window_closed(const std::string& label);

  // A key or mouse button press in the window.
  void user_pressed(const std::string& label, Clock::time_point when);
  // A request (a new window) the engine says the user asked for.
  void user_initiated_request(const std::string& label, Clock::time_point when);

  // A page asked for a new window at the address: the window's handler answers (new_window.hpp).
  [[nodiscard]] NewWindowAnswer new_window_requested(const std::string& label,
                                                     std::string_view address, bool user_initiated,
                                                     Clock::time_point now);
  // A page asked for a permission: the window's handler answers; without one, and for an ask
  // the backend cannot put to the user, the request stays with the web view.
  [[nodiscard]] PermissionAnswer permission_requested(const std::string& label,
                                                      const PermissionRequest& request) const;
  void permission_hook_failed(const std::string& label, const Error& error) const;

  // A process of the window's engine ended: the recovery (web_process_recovery.hpp), with one
  // line on standard error for each failure.
  [[nodiscard]] WebProcessRecovery web_process_failed(const std::string& label,
                                                      WebProcessFailure failure,
                                                      Clock::time_point now);

  // The latest press in any window, for limits that let user actions through.
  [[nodiscard]] std::optional<Clock::time_point> last_user_press() const { return last_press_; }

  // The engine started a download: its id when the window's gate lets it go on, nothing when
  // the engine must cancel it. The first refusal of a run writes one line.
  [[nodiscard]] std::optional<DownloadId> download_started(const std::string& label,
                                                           const std::string& url,
                                                           Clock::time_point now);
  // Where the download goes: the proposed path or the handler's choice; nothing cancels it.
  [[nodiscard]] std::optional<std::string> download_destination(DownloadId id,
                                                                std::string proposed_path);
  void download_failed(DownloadId id);
  // The end, reported to the window's handler once; the saved file's path when there is one.
  void download_finished(DownloadId id, std::optional<std::string> path);

 private:
  struct FollowedWindow {
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
    PermissionHandler on_permission;
    PermissionHookFailedHandler on_permission_hook_failed;
    AutomaticDownloadGate gate;
    std::optional<Clock::time_point> last_recovery;
  };
  struct FollowedDownload {
    std::string url;
    DownloadTracker tracker;
  };

  std::map<std::string, FollowedWindow, std::less<>> windows_;
  std::map<DownloadId, FollowedDownload> downloads_;
  DownloadId next_download_ = 1;
  std::optional<Clock::time_point> last_press_;
};

}  // namespace veskaro::shell::detail
