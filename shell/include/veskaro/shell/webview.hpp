// Events a web view raises towards the application, and the answers it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "url/url.hpp"
#include "veskaro/shell/geometry.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

class WindowBuilder;

// allow: the web view opens a window of its own; create: the application supplies the window;
// deny: the request counts as handled and nothing opens.
struct NewWindowAllow {};
struct NewWindowDeny {};
struct NewWindowCreate {
  std::function<WindowBuilder()> make_builder;
};
using NewWindowAnswer = std::variant<NewWindowAllow, NewWindowCreate, NewWindowDeny>;

// Receives addresses that already parsed; the shell denies unparsable ones by itself.
using NewWindowHandler = std::function<NewWindowAnswer(const url::Url& url)>;

struct DownloadRequested {
  std::string url;
  std::string destination;  // absolute path the web view proposes; the handler may change it
};
struct DownloadFinished {
  std::string url;
  std::optional<std::string> path;  // where the file was saved, when it was
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

struct WebviewInfo {
  std::string label;
};

// Returning false from a DownloadRequested event cancels the download.
using DownloadHandler = std::function<bool(const WebviewInfo& webview, DownloadEvent& event)>;

// What a page can ask for, where the backend can tell the kinds apart.
enum class PermissionKind : std::uint8_t {
  microphone,
  camera,
  notifications,
  geolocation,
  clipboard_read,
  pointer_lock,
  media_keys,      // encrypted media (a key system)
  device_info,     // the names of the cameras and microphones
  storage_access,  // an embedded site's own cookies and storage under this page
};

struct PermissionRequest {
  // A user-media request can ask for several devices at once.
  bool microphone = false;
  bool camera = false;
  bool other = false;
  std::string uri;  // the requesting page's address, as the web view reports it
  // What "other" is, when the backend can name it (screen capture, for one, has no name here).
  std::optional<PermissionKind> other_kind{};
  // The user's earlier answers for the page's origin, from a backend that keeps them; true when
  // the user allowed that kind.
  std::map<PermissionKind, bool> remembered{};
  // The backend can put the question to the user itself (PermissionAnswer::ask). A web view
  // that prompts on its own cannot be asked to: there, ask leaves the request to the web view.
  bool can_ask = false;
};

// The kinds the request asks for, camera and microphone first; none when it asks for something
// that no kind names.
[[nodiscard]] inline std::optional<std::vector<PermissionKind>> requested_kinds(
    const PermissionRequest& request) {
  std::vector<PermissionKind> kinds;
  if (request.camera) {
    kinds.push_back(PermissionKind::camera);
  }
  if (request.microphone) {
    kinds.push_back(PermissionKind::microphone);
  }
  if (request.other) {
    if (!request.other_kind) {
      return std::nullopt;
    }
    kinds.push_back(*request.other_kind);
  }
  if (kinds.empty()) {
    return std::nullopt;
  }
  return kinds;
}

// ask: the backend puts the question to the user; where it cannot (can_ask is false), the
// request is left to the web view.
enum class PermissionAnswer : std::uint8_t { allow, leave_to_webview, deny, ask };

using PermissionHandler = std::function<PermissionAnswer(const PermissionRequest& request)>;

// Hears, once, that the web view's permission requests could not be hooked; the window works on
// without the handler's answers.
using PermissionHookFailedHandler = std::function<void(const Error& error)>;

// A page (the window's top document, at this address) wants to show a notification now: whether
// it may. Without one, every granted page may.
using NotificationGate = std::function<bool(const url::Url& page)>;

}  // namespace veskaro::shell
