/*
 * Routes the facts a backend reports about its engine through shared rules. observe points a
 * WindowObserver's callbacks at this object's members, stamping each with Clock::now().
 * window_opened registers a label's handlers together with a fresh download gate and recovery
 * time. Facts for a label that was never opened, or is already closed, fall back to defaults or
 * are dropped. A download is followed by id from download_started, where the gate decides, through
 * download_destination and download_failed, to download_finished, which ends the following.
 */
#include "engine_facts.hpp"

#include <utility>

#include "backend.hpp"
#include "new_window.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace veskaro::shell::detail {

void EngineFacts::observe(WindowObserver& observer) {
  // Each callback captures this, so this object must outlive every call the observer makes through
  // them.
  observer.on_user_press = [this](const std::string& label) { user_pressed(label, Clock::now()); };
  observer.on_new_window_request = [this](const std::string& label, std::string_view address,
                                          bool user_initiated) {
    return new_window_requested(label, address, user_initiated, Clock::now());
  };
  observer.on_download_started = [this](const std::string& label, const std::string& url) {
    return download_started(label, url, Clock::now());
  };
  observer.on_download_destination = [this](DownloadId id, std::string proposed_path) {
    return download_destination(id, std::move(proposed_path));
  };
  observer.on_download_failed = [this](DownloadId id) { download_failed(id); };
  observer.on_download_finished = [this](DownloadId id, std::optional<std::string> path) {
    download_finished(id, std::move(path));
  };
  observer.on_permission_request = [this](const std::string& label,
                                          const PermissionRequest& request) {
    return permission_requested(label, request);
  };
  observer.on_permission_hook_failed = [this](const std::string& label, const Error& error) {
    permission_hook_failed(label, error);
  };
  observer.on_web_process_failed = [this](const std::string& label, WebProcessFailure failure) {
    return web_process_failed(label, failure, Clock::now());
  };
}

void EngineFacts::window_opened(const std::string& label, NewWindowHandler on_new_window,
                                DownloadHandler on_download, PermissionHandler on_permission,
                                PermissionHookFailedHandler on_permission_hook_failed) {
  // insert_or_assign replaces a window reopened under the same label, which resets its gate and
  // its recovery time.
  windows_.insert_or_assign(
      label, FollowedWindow{.on_new_window = std::move(on_new_window),
                            .on_download = std::move(on_download),
                            .on_permission = std::move(on_permission),
                            .on_permission_hook_failed = std::move(on_permission_hook_failed),
                            .gate = {},
                            .last_recovery = {}});
}

void EngineFacts::window_closed(const std::string& label) {
  // Its running downloads keep their trackers, which hold the handler, until they end.
  if (const auto it = windows_.find(label); it != windows_.end()) {
    windows_.erase(it);
  }
}

void EngineFacts::user_pressed(const std::string& label, Clock::time_point when) {
  // last_press_ records presses in any window, even one not followed, because SAME_GESTURE_SPAN
  // and last_user_press look across windows.
  last_press_ = when;
  if (const auto it = windows_.find(label); it != windows_.end()) {
    it->second.gate.user_acted(when);
  }
}

void EngineFacts::user_initiated_request(const std::string& label, Clock::time_point when) {
  // A request at most 1000 ms after the last press is that same press and grants nothing more. A
  // press at t followed by a request at t+400 ms is ignored; a request at t+1500 ms counts as a
  // new press and allows one more download.
  if (last_press_ && when >= *last_press_ && when - *last_press_ <= SAME_GESTURE_SPAN) {
    return;
  }
  user_pressed(label, when);
}

NewWindowAnswer EngineFacts::new_window_requested(const std::string& label,
                                                  std::string_view address, bool user_initiated,
                                                  Clock::time_point now) {
  if (user_initiated) {
    user_initiated_request(label, now);
  }
  const auto window = windows_.find(label);
  // An unknown label passes an empty handler to answer_new_window_request.
  return answer_new_window_request(
      window != windows_.end() ? window->second.on_new_window : NewWindowHandler{}, address);
}

PermissionAnswer EngineFacts::permission_requested(const std::string& label,
                                                   const PermissionRequest& request) const {
  const auto window = windows_.find(label);
  if (window == windows_.end() || !window->second.on_permission) {
    return PermissionAnswer::leave_to_webview;
  }
  const auto answer = window->second.on_permission(request);
  if (answer == PermissionAnswer::ask && !request.can_ask) {
    return PermissionAnswer::leave_to_webview;
  }
  return answer;
}

void EngineFacts::permission_hook_failed(const std::string& label, const Error& error) const {
  const auto window = windows_.find(label);
  if (window != windows_.end() && window->second.on_permission_hook_failed) {
    window->second.on_permission_hook_failed(error);
  }
}

WebProcessRecovery EngineFacts::web_process_failed(const std::string& label,
                                                   WebProcessFailure failure,
                                                   Clock::time_point now) {
  const auto window = windows_.find(label);
  // recovery is none whenever the window is unknown, so the iterator is dereferenced below only
  // when it names an entry; last_recovery moves only when a recovery is made.
  const auto recovery = window == windows_.end()
                            ? WebProcessRecovery::none
                            : recovery_for(failure, window->second.last_recovery, now);
  if (recovery != WebProcessRecovery::none) {
    window->second.last_recovery = now;
  }
  // Every failure is reported, even with no recovery or an unknown window.
  report_failure(WEB_PROCESS_FAILED_PREFIX, recovery_report(failure, recovery));
  return recovery;
}

std::optional<DownloadId> EngineFacts::download_started(const std::string& label,
                                                        const std::string& url,
                                                        Clock::time_point now) {
  const auto window = windows_.find(label);
  if (window == windows_.end()) {
    return std::nullopt;
  }
  // decide runs once per download and changes the gate's state: it may use up a press or start a
  // new period.
  const auto verdict = window->second.gate.decide(now);
  if (verdict == DownloadGateVerdict::refuse_and_report) {
    std::string prefix(DOWNLOAD_REFUSED_PREFIX);
    // Only the first refused address of a run is named; later refusals write nothing.
    prefix.append(shorten_for_report(url));
    report_failure(prefix, DOWNLOAD_REFUSED_REASON);
  }
  if (verdict != DownloadGateVerdict::allow) {
    return std::nullopt;
  }
  // Ids count up from 1 and go only to allowed downloads, so a refused download leaves no entry.
  const DownloadId id = next_download_++;
  downloads_.emplace(
      id,
      FollowedDownload{.url = url, .tracker = DownloadTracker(label, window->second.on_download)});
  return id;
}

std::optional<std::string> EngineFacts::download_destination(DownloadId id,
                                                             std::string proposed_path) {
  const auto it = downloads_.find(id);
  if (it == downloads_.end()) {
    // A download this object does not follow goes where the engine proposed.
    return proposed_path;
  }
  return it->second.tracker.start(it->second.url, std::move(proposed_path));
}

void EngineFacts::download_failed(DownloadId id) {
  if (const auto it = downloads_.find(id); it != downloads_.end()) {
    it->second.tracker.fail();
  }
}

void EngineFacts::download_finished(DownloadId id, std::optional<std::string> path) {
  const auto it = downloads_.find(id);
  if (it == downloads_.end()) {
    return;
  }
  // The entry is moved out and erased before the handler runs, so a repeated finish or fail for
  // this id finds nothing.
  auto followed = std::move(it->second);
  downloads_.erase(it);
  followed.tracker.finish(std::move(followed.url), std::move(path));
}

}  // namespace veskaro::shell::detail
