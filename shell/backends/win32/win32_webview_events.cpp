/*
 * Turns the web view's events into calls on the handlers of a WebviewEvents. New-window requests
 * are marked handled and their address is passed on. Page-channel messages from the document and
 * from each new frame are parsed, answered and replied to in the sender. Content loading fires the
 * commit callback. Downloads go through the download handler, which may cancel them or move their
 * destination, and their end is reported by a state-changed handler. connect_webview_events wraps
 * each handler in a ComCallback whose lambda captures copies of what it needs; every SDK string is
 * narrowed to UTF-8 and freed with CoTaskMemFree straight after.
 */
#include "win32_webview_events.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "../../src/new_window.hpp"
#include "../../src/page_channel.hpp"
#include "url/url.hpp"
#include "win32_com.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

// The channel script's own reply kind; it ignores any other message.
constexpr std::string_view kReplyKind = "veskaro-native-reply";

using NewWindowRequested = ComCallback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                       ICoreWebView2NewWindowRequestedEventArgs*>;
using WebMessageReceived = ComCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                       ICoreWebView2WebMessageReceivedEventArgs*>;
using ContentLoading = ComCallback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                   ICoreWebView2ContentLoadingEventArgs*>;
using DownloadStarting = ComCallback<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                     ICoreWebView2DownloadStartingEventArgs*>;
using FrameCreated = ComCallback<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                                 ICoreWebView2FrameCreatedEventArgs*>;
using DownloadStateChanged =
    ComCallback<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;
using FrameWebMessageReceived =
    ComCallback<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                ICoreWebView2WebMessageReceivedEventArgs*>;

// An address that url::parse rejects yields the origin text "null", so the call still goes ahead,
// with that origin rather than being dropped.
std::string origin_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->origin() : std::string("null");
}

// A member of the message as text, or empty when it is missing or of another type.
std::string string_member(const nlohmann::json& message, const char* name) {
  // Only called on a message already checked to be an object; a member that is present but, say, a
  // number gives the same empty string as a missing one.
  const auto found = message.find(name);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The PageCall is built from the sender's origin and the "command" and "args" members, each empty
// when absent. A call make_page_call rejects returns its error as the reply. With no answer
// function set, every valid call is refused with refused_call.
Result<std::string> answer_call(const std::string& origin, const nlohmann::json& message,
                                const PageCallAnswer& answer) {
  auto call = detail::make_page_call(origin, string_member(message, "command"),
                                     string_member(message, "args"));
  if (!call) {
    return call.error();
  }
  return answer ? answer(*call) : Result<std::string>(detail::refused_call(call->command));
}

// The reply is {"kind", "id", "ok": true, "value"} or {"kind", "id", "ok": false, "error"}. The
// answer's text is parsed so that it is embedded as a JSON value: an answer of "42" gives
// "value":42, while text that is not JSON, such as hello, gives "value":null.
std::wstring reply_text(const nlohmann::json& id, const Result<std::string>& result) {
  nlohmann::json reply = {{"kind", kReplyKind}, {"id", id}};
  if (result) {
    auto value = nlohmann::json::parse(*result, nullptr, /*allow_exceptions=*/false);
    reply["ok"] = true;
    reply["value"] = value.is_discarded() ? nlohmann::json() : value;
  } else {
    reply["ok"] = false;
    reply["error"] = result.error().message;
  }
  // Compact output (indent -1), non-ASCII kept as is rather than escaped, and invalid UTF-8
  // replaced instead of throwing, so dump never fails on the answer's text; the result is widened
  // for PostWebMessageAsJson.
  return widen(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// Always returns S_OK, so the web view never sees a failure from this handler, and the handler's
// own result is not looked at.
HRESULT handle_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args,
                                  const NewWindowHandler& handler) {
  if (args == nullptr) {
    return S_OK;
  }
  // Marked handled before the address is read, so that even when get_Uri fails the web view opens
  // no window of its own.
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) {
    return S_OK;
  }
  const std::string address = narrow(uri);
  ::CoTaskMemFree(uri);
  (void)detail::answer_new_window_request(handler, address);
  return S_OK;
}

// Returns S_OK on every path. A message gets a reply only when it is JSON, is an object and
// carries an integer "id", which is echoed back unchanged so the channel script can match the
// reply to its call.
HRESULT answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                           const PageCallAnswer& answer, const ReplySender& send_reply) {
  if (args == nullptr) {
    return S_OK;
  }
  LPWSTR source = nullptr;
  LPWSTR json = nullptr;
  // When get_Source succeeds but get_WebMessageAsJson fails, the source is still freed; json is
  // still null then, and CoTaskMemFree accepts null.
  if (FAILED(args->get_Source(&source)) || FAILED(args->get_WebMessageAsJson(&json))) {
    ::CoTaskMemFree(source);
    return S_OK;
  }
  const std::string origin = origin_of(narrow(source));
  const std::string text = narrow(json);
  ::CoTaskMemFree(source);
  ::CoTaskMemFree(json);
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // For example, {"id": 3, "command": "x"} is answered, but {"id": "3"} or a bare string gets no
  // reply at all.
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) {
    return S_OK;
  }
  send_reply(reply_text(message["id"], answer_call(origin, message, answer)));
  return S_OK;
}

// The reply is posted through the sending frame's ICoreWebView2Frame2, so it reaches the frame and
// not the top document. A sender without that interface gets no answer. The lambda holds replying
// by reference, which holds only because answer_web_message calls it before returning.
HRESULT answer_frame_web_message(ICoreWebView2Frame* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args,
                                 const PageCallAnswer& answer) {
  ComPtr<ICoreWebView2Frame2> replying;
  if (sender == nullptr ||
      FAILED(sender->QueryInterface(IID_ICoreWebView2Frame2,
                                    reinterpret_cast<void**>(replying.put())))) {
    return S_OK;
  }
  return answer_web_message(args, answer, [&replying](const std::wstring& reply) {
    replying->PostWebMessageAsJson(reply.c_str());
  });
}

// A frame that cannot be read, or that lacks ICoreWebView2Frame2, is not listened to, and its
// messages get no answers. The answer function is moved into the frame's handler.
HRESULT listen_to_frame(ICoreWebView2FrameCreatedEventArgs* args, PageCallAnswer answer) {
  ComPtr<ICoreWebView2Frame> frame;
  if (args == nullptr || FAILED(args->get_Frame(frame.put())) || !frame) {
    return S_OK;
  }
  ComPtr<ICoreWebView2Frame2> frame2;
  if (FAILED(
          frame->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame2.put())))) {
    return S_OK;
  }
  const auto message = ComPtr<FrameWebMessageReceived>::adopt(FrameWebMessageReceived::make(
      IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
      [answer = std::move(answer)](ICoreWebView2Frame* sender,
                                   ICoreWebView2WebMessageReceivedEventArgs* message_args) {
        return answer_frame_web_message(sender, message_args, answer);
      }));
  // The token is not kept, so nothing here removes the frame's registration.
  EventRegistrationToken token{};
  frame2->add_WebMessageReceived(message.get(), &token);
  return S_OK;
}

// Without a handler the download is left untouched, so the web view carries it out on its own. A
// handler returning false cancels it.
HRESULT start_download(ICoreWebView2DownloadStartingEventArgs* args, const WebviewInfo& webview,
                       const DownloadHandler& handler) {
  if (args == nullptr || !handler) {
    return S_OK;
  }
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) {
    return S_OK;
  }
  LPWSTR uri = nullptr;
  LPWSTR path = nullptr;
  operation->get_Uri(&uri);
  args->get_ResultFilePath(&path);
  // The proposal carries the engine's address and its own result path.
  const DownloadRequested proposed{.url = narrow(uri), .destination = narrow(path)};
  ::CoTaskMemFree(uri);
  ::CoTaskMemFree(path);
  DownloadEvent event = proposed;
  if (!handler(webview, event)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  // A handler that replaced the event with another kind changed nothing it could change.
  const auto* settled = std::get_if<DownloadRequested>(&event);
  const DownloadRequested& requested = settled != nullptr ? *settled : proposed;
  // The destination is written back even when the handler kept the proposal, so the download goes
  // to whatever path the event holds last.
  args->put_ResultFilePath(widen(requested.destination).c_str());
  args->put_Handled(TRUE);  // no download bar of the web view's own
  // The state handler captures copies of the web view info, the handler and the settled address,
  // so it can still report after this function has returned.
  const auto changed = ComPtr<DownloadStateChanged>::adopt(DownloadStateChanged::make(
      IID_ICoreWebView2StateChangedEventHandler,
      [webview, handler, address = requested.url](ICoreWebView2DownloadOperation* done, IUnknown*) {
        return report_download_state(done, address, webview, handler);
      }));
  EventRegistrationToken token{};
  operation->add_StateChanged(changed.get(), &token);
  return S_OK;
}

// Only a final state is reported. An in-progress state, a state that cannot be read or a missing
// handler returns without a report. An interrupted download reports success false with no path; a
// completed one reports success true, with its path when the engine gives one.
HRESULT report_download_state(ICoreWebView2DownloadOperation* operation, const std::string& address,
                              const WebviewInfo& webview, const DownloadHandler& handler) {
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (operation == nullptr || !handler || FAILED(operation->get_State(&state)) ||
      state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
    return S_OK;
  }
  DownloadFinished finished{.url = address, .path = std::nullopt, .success = false};
  if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    LPWSTR path = nullptr;
    // The path is freed whether or not reading it succeeded.
    if (SUCCEEDED(operation->get_ResultFilePath(&path))) {
      finished.path = narrow(path);
    }
    ::CoTaskMemFree(path);
    finished.success = true;
  }
  DownloadEvent event = finished;
  (void)handler(webview, event);
  return S_OK;
}

// The new-window, web-message and content-loading handlers are always registered. Download and
// frame handlers follow only when the web view offers ICoreWebView2_4. The single token is
// overwritten by each registration in turn.
void connect_webview_events(ICoreWebView2* webview, const WebviewEvents& events) {
  if (webview == nullptr) {
    return;
  }
  EventRegistrationToken token{};
  const auto new_window = ComPtr<NewWindowRequested>::adopt(
      NewWindowRequested::make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                               [handler = events.on_new_window](
                                   ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                 return handle_new_window_request(args, handler);
                               }));
  webview->add_NewWindowRequested(new_window.get(), &token);
  const auto message = ComPtr<WebMessageReceived>::adopt(WebMessageReceived::make(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [answer = events.answer](ICoreWebView2* sender,
                               ICoreWebView2WebMessageReceivedEventArgs* args) {
        // A message with no sending web view has nowhere to reply, so it is dropped.
        if (sender == nullptr) {
          return S_OK;
        }
        return answer_web_message(args, answer, [sender](const std::wstring& reply) {
          sender->PostWebMessageAsJson(reply.c_str());
        });
      }));
  webview->add_WebMessageReceived(message.get(), &token);
  const auto navigation = ComPtr<ContentLoading>::adopt(
      ContentLoading::make(IID_ICoreWebView2ContentLoadingEventHandler,
                           [committed = events.on_document_committed](
                               ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                             // Called with no arguments on every ContentLoading; the event's
                             // arguments are not read.
                             if (committed) {
                               committed();
                             }
                             return S_OK;
                           }));
  webview->add_ContentLoading(navigation.get(), &token);
  ComPtr<ICoreWebView2_4> webview4;
  if (FAILED(
          webview->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(webview4.put())))) {
    // Without the fourth interface, downloads and frames are left to the web view's defaults.
    return;
  }
  const auto download = ComPtr<DownloadStarting>::adopt(
      DownloadStarting::make(IID_ICoreWebView2DownloadStartingEventHandler,
                             [info = events.webview, handler = events.on_download](
                                 ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                               return start_download(args, info, handler);
                             }));
  webview4->add_DownloadStarting(download.get(), &token);
  // Frames post to their own channel; each call is answered in the frame that made it.
  const auto frame_created = ComPtr<FrameCreated>::adopt(FrameCreated::make(
      IID_ICoreWebView2FrameCreatedEventHandler,
      [answer = events.answer](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
        return listen_to_frame(args, answer);
      }));
  webview4->add_FrameCreated(frame_created.get(), &token);
}

}  // namespace veskaro::shell::win32
