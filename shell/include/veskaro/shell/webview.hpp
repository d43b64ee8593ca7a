// Events a web view raises towards the application, and the answers it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

struct PermissionRequest {
  // A user-media request can ask for several devices at once.
  bool microphone = false;
  bool camera = false;
  bool other = false;
  std::string uri;  // the requesting page's address, as the web view reports it
};

enum class PermissionAnswer : std::uint8_t { allow, leave_to_webview };

using PermissionHandler = std::function<PermissionAnswer(const PermissionRequest& request)>;

// The engine-specific web view, reached only through a task run on the event-loop thread.
class PlatformWebview {
 public:
  virtual ~PlatformWebview() = default;
  // Hooks permission requests for the life of the web view.
  virtual Status add_permission_request_handler(PermissionHandler handler) = 0;
};

}  // namespace veskaro::shell
