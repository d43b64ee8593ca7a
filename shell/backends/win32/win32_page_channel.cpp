// The page channel on WebView2: the channel script's way to native code (web messages answered
// by id), and the answers to the document's and its frames' calls.
#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

#include "../../src/page_channel.hpp"
#include "url/url.hpp"
#include "win32_com.hpp"
#include "win32_text.hpp"
#include "win32_webview_events.hpp"
#include "win32_window.hpp"

namespace veskaro::shell::win32 {

namespace {

// The channel script's way to native code: WebView2's web messages, answered by id with the
// core's native replies; any other message is ignored.
constexpr std::string_view NATIVE_POST_HEAD = R"js((() => {
  const webview = window.chrome.webview;
  const pending = new Map();
  let next = 0;
  webview.addEventListener("message", (event) => {
    const reply = event.data;
    if (!reply || reply.kind !== ")js";
constexpr std::string_view NATIVE_POST_TAIL = R"js(" || !pending.has(reply.id)) return;
    const { resolve, reject } = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok) resolve(reply.value); else reject(new Error(reply.error));
  });
  return (call) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    webview.postMessage({ id, command: call.command, args: call.args });
  });
})())js";

using FrameWebMessageReceived =
    ComCallback<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                ICoreWebView2WebMessageReceivedEventArgs*>;

std::string origin_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->origin() : std::string("null");
}

// A member of the message as text, or empty when it is missing or of another type.
std::string string_member(const nlohmann::json& message, const char* name) {
  const auto found = message.find(name);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Result<std::string> answer_call(const std::string& origin, const nlohmann::json& message,
                                const PageCallAnswer& answer) {
  // The core checks the fields; they go as the channel script sent them.
  const PageCall call{.origin = origin,
                      .command = string_member(message, "command"),
                      .args_json = string_member(message, "args")};
  return answer ? answer(call) : Result<std::string>(detail::refused_call(call.command));
}

}  // namespace

std::string page_channel_script() {
  std::string native_post(NATIVE_POST_HEAD);
  native_post.append(detail::NATIVE_REPLY_KIND).append(NATIVE_POST_TAIL);
  return detail::page_channel_script(native_post);
}

HRESULT answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                           const PageCallAnswer& answer, const ReplySender& send_reply) {
  if (args == nullptr) {
    return S_OK;
  }
  CoTaskText source;
  CoTaskText json;
  if (FAILED(args->get_Source(source.put())) || FAILED(args->get_WebMessageAsJson(json.put()))) {
    return S_OK;
  }
  const std::string origin = origin_of(narrow(source.get()));
  const std::string text = narrow(json.get());
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) {
    return S_OK;
  }
  send_reply(widen(
      detail::native_reply_message(message["id"].dump(), answer_call(origin, message, answer))));
  return S_OK;
}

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

HRESULT listen_to_frame(ICoreWebView2FrameCreatedEventArgs* args, PageCallAnswer answer,
                        const std::weak_ptr<EventRegistrations>& registrations) {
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
  EventRegistrationToken token{};
  const HRESULT added = frame2->add_WebMessageReceived(message.get(), &token);
  if (const auto kept = registrations.lock()) {
    kept->keep(frame2.get(), added, token, &ICoreWebView2Frame2::remove_WebMessageReceived);
  }
  return S_OK;
}

Status Win32NativeWindow::post_page_message(std::string_view json) {
  if (!webview_) {
    return Error{ErrorKind::unavailable, "the web view is not ready"};
  }
  const HRESULT posted = webview_->PostWebMessageAsJson(widen(json).c_str());
  return SUCCEEDED(posted) ? success() : failure("post a message", posted);
}

}  // namespace veskaro::shell::win32
