// What the window does with the web view's events: new-window requests (win32_new_window.cpp),
// the page channel's messages from the document and its frames (win32_page_channel.cpp) and
// downloads (win32_downloads.cpp), registered by win32_webview.cpp. Free functions over the
// SDK's interfaces, so they run against stand-ins without a web view runtime.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

#include "../../src/backend.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"

namespace veskaro::shell::win32 {

// Answers one page call; the window forwards it to the application.
using PageCallAnswer = std::function<Result<std::string>(const PageCall& call)>;
// Posts a reply (JSON text) back to the document that sent the call.
using ReplySender = std::function<void(const std::wstring& json)>;

// The page channel's script for WebView2's web messages.
[[nodiscard]] std::string page_channel_script();

// Every request is handled here, so the web view opens no window of its own; the address and
// whether the user asked for the window go to the core as facts.
HRESULT handle_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args,
                                  const std::string& label, const detail::WindowObserver& facts);

// One call of the page channel: the origin is the sending document's, as the web view reports
// it, never anything the page wrote. Messages that are not calls get no reply.
HRESULT answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                           const PageCallAnswer& answer, const ReplySender& send_reply);

// A frame's call, answered in that frame.
HRESULT answer_frame_web_message(ICoreWebView2Frame* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args,
                                 const PageCallAnswer& answer);

// Listens to a new frame's channel; each of its calls is answered in the frame.
HRESULT listen_to_frame(ICoreWebView2FrameCreatedEventArgs* args, PageCallAnswer answer);

// Hands the download to the core: a refusal (its gate, or the window's handler) cancels it;
// otherwise it goes to the path the core settled on, without the web view's own download bar,
// and its end is reported. Without the core's facts the web view downloads on its own.
HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const std::string& label,
                       const detail::WindowObserver& facts);

// The end of a download (completed, or interrupted) as facts for the core.
HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, detail::DownloadId id,
                              const detail::WindowObserver& facts);

// What the window answers its web view's events with.
struct WebviewEvents {
  std::string label;
  // Where new-window requests and downloads go (filled by the core).
  detail::WindowObserver facts;
  PageCallAnswer answer;
  // The top-level document has been committed and starts loading.
  std::function<void()> on_document_committed;
};

// Registers the handlers above on the web view, which holds each of them alone. The document's
// calls are answered through the web view that sent them. Downloads and frames need a runtime
// with the fourth interface and are left to the web view without one.
void connect_webview_events(ICoreWebView2* webview, const WebviewEvents& events);

}  // namespace veskaro::shell::win32
