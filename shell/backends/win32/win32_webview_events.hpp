// What the window does with the web view's events: new-window requests (win32_new_window.cpp),
// the page channel's messages from the document and its frames (win32_page_channel.cpp) and
// downloads (win32_downloads.cpp), registered by win32_webview.cpp. Free functions over the
// SDK's interfaces, so they run against stand-ins without a web view runtime.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "../../src/backend.hpp"
#include "../../src/commands/event_mailbox.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/webview.hpp"
#include "win32_event_registrations.hpp"

namespace veskaro::shell::win32 {

// Answers one page call; the window forwards it to the application.
using PageCallAnswer = std::function<Result<std::string>(const PageCall& call)>;
// Posts a reply (JSON text) back to the document that sent the call; it may be kept and called
// later, for a wait for events.
using ReplySender = std::function<void(const std::wstring& json)>;
// A document's wait for its next events, answered through the responder whenever they come, and
// a document that has gone (page_channel.hpp). Without them every wait is answered at once with
// no events, and the document waits no more.
struct DocumentEvents {
  std::function<void(const std::string& document, commands::EventBatchResponder respond)> wanted;
  std::function<void(const std::string& document)> gone;
};

// The page channel's script for WebView2's web messages.
[[nodiscard]] std::string page_channel_script();

// Every request is handled here, so the web view opens no window of its own; the address and
// whether the user asked for the window go to the core as facts.
HRESULT handle_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args,
                                  const std::string& label, const detail::WindowObserver& facts);

// One message of the page channel: a call, a wait for events or a document gone. The origin is
// the sending document's, as the web view reports it, never anything the page wrote. Messages
// that are none of these get no reply. Every reply names the document the message came from,
// and the channel script takes only its own document's, since a frame's replies go to whatever
// document the frame holds by then.
HRESULT answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                           const PageCallAnswer& answer, const ReplySender& send_reply,
                           const DocumentEvents& documents = {});

// A frame's message, answered in that frame.
HRESULT answer_frame_web_message(ICoreWebView2Frame* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args,
                                 const PageCallAnswer& answer,
                                 const DocumentEvents& documents = {});

// Listens to a new frame's channel; each of its messages is answered in the frame. The
// registration is kept with the window's others while they last.
HRESULT listen_to_frame(ICoreWebView2FrameCreatedEventArgs* args, PageCallAnswer answer,
                        const std::weak_ptr<EventRegistrations>& registrations = {},
                        DocumentEvents documents = {});

// The path a download is first proposed at: the engine's file name (never a path of its own) in
// the folder, under a name nothing holds yet.
[[nodiscard]] std::string proposed_download_path(const std::string& folder,
                                                 const std::wstring& engine_path);

// Hands the download to the core: a refusal (its gate, or the window's handler) cancels it, and
// so does an address the engine cannot give; otherwise it goes to the path the core settled on,
// proposed in the downloads folder when there is one, with the web view's own download UI left
// on, and its end is reported. Without the core's facts the web view downloads on its own.
HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const std::string& label,
                       const detail::WindowObserver& facts,
                       const std::string& downloads_folder = {},
                       const std::weak_ptr<EventRegistrations>& registrations = {});

// The end of a download (completed, or interrupted) as facts for the core; a completed one whose
// file the engine cannot name counts as failed.
HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, detail::DownloadId id,
                              const detail::WindowObserver& facts);

// A top-level document the web view committed (its ContentLoading).
struct DocumentCommit {
  std::string address;
  std::uint64_t navigation = 0;
  bool error_page = false;  // the engine's own page for a navigation that failed
};

// What the window answers its web view's events with.
struct WebviewEvents {
  std::string label;
  // Where new-window requests and downloads go (filled by the core).
  detail::WindowObserver facts;
  PageCallAnswer answer;
  DocumentEvents documents;
  // The top-level document has been committed and starts loading.
  std::function<void(const DocumentCommit& commit)> on_document_committed;
  // A process of the engine ended.
  std::function<void(COREWEBVIEW2_PROCESS_FAILED_KIND kind)> on_process_failed;
  // Where downloads are proposed (the user's downloads folder; empty: the engine's own path).
  std::string downloads_folder;
  // Where each registration is kept, for its removal (none: they last as long as the web view).
  std::shared_ptr<EventRegistrations> registrations;
};

// Registers the handlers above on the web view, which holds each of them alone, and keeps each
// registration. The document's calls are answered through the web view that sent them.
// Downloads and frames need a runtime with the fourth interface and are left to the web view
// without one.
void connect_webview_events(ICoreWebView2* webview, const WebviewEvents& events);

}  // namespace veskaro::shell::win32
