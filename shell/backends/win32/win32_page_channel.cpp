// The page channel on WebView2: the channel script's way to native code (web messages answered
// by id), and the answers to the document's and its frames' calls.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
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
// core's native replies; any other message, and a reply meant for another document that the
// frame held before, is ignored.
constexpr std::string_view NATIVE_POST_HEAD = R"js((() => {
  const webview = window.chrome.webview;
  const pending = new Map();
  let next = 0;
  webview.addEventListener("message", (event) => {
    const reply = event.data;
    if (!reply || reply.kind !== ")js";
// page_channel_script joins the two halves around the reply kind, so the script filters on the
// same constant that native code sends. Each call gets a rising id, and its promise waits until a
// reply with that id, that kind and this DOCUMENT arrives.
constexpr std::string_view NATIVE_POST_TAIL =
    R"js(" || reply.document !== DOCUMENT || !pending.has(reply.id)) return;
    const { resolve, reject } = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok) resolve(reply.value); else reject(new Error(reply.error));
  });
  return (call) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    webview.postMessage({ id, channel: call.channel, document: call.document, command: call.command, args: call.args });
  });
})())js";

using FrameWebMessageReceived =
    ComCallback<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                ICoreWebView2WebMessageReceivedEventArgs*>;

std::string origin_of(const std::string& address) {
  auto parsed = url::parse(address);
  // A source address that does not parse counts as the origin "null".
  return parsed ? parsed->origin() : std::string("null");
}

// A member of the message as text, or empty when it is missing or of another type.
std::string string_member(const nlohmann::json& message, const char* name) {
  const auto found = message.find(name);
  // A non-string member, such as a number, reads as empty rather than being converted.
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Result<std::string> answer_call(const std::string& origin, const nlohmann::json& message,
                                const PageCallAnswer& answer) {
  // The core checks the fields; they go as the channel script sent them.
  const PageCall call{.origin = origin,
                      .document = string_member(message, "document"),
                      .command = string_member(message, "command"),
                      .args_json = string_member(message, "args")};
  // With no answer function, each call is refused by its command name.
  return answer ? answer(call) : Result<std::string>(detail::refused_call(call.command));
}

// The reply for a wait, sent once the document's events come.
commands::EventBatchResponder later_reply(std::string id_json, std::string document,
                                          ReplySender send_reply) {
  // The responder owns copies of the id, the document and the sender, since it may run after the
  // message's handling has returned.
  return [id_json = std::move(id_json), document = std::move(document),
          send_reply = std::move(send_reply)](const std::string& batch) {
    send_reply(widen(detail::native_reply_message(id_json, document, batch)));
  };
}

}  // namespace

std::string page_channel_script() {
  std::string native_post(NATIVE_POST_HEAD);
  // Head, reply kind and tail make one script expression. The shared channel script receives it as
  // its way to post calls.
  native_post.append(detail::NATIVE_REPLY_KIND).append(NATIVE_POST_TAIL);
  return detail::page_channel_script(native_post);
}

HRESULT answer_web_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                           const PageCallAnswer& answer, const ReplySender& send_reply,
                           const DocumentEvents& documents) {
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
  // Parsed without exceptions: malformed JSON becomes a discarded value, which fails the object
  // check below.
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Without an integer id there is nothing to answer to, so the message is dropped unanswered.
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) {
    return S_OK;
  }
  // The id is kept as JSON text and echoed back exactly as sent: 7 goes back as 7.
  const auto id_json = message["id"].dump();
  const auto channel = string_member(message, "channel");
  const auto document = string_member(message, "document");
  // A wait for events is answered later, when the document's events come. If nothing takes the
  // wait, it is answered at once with NO_MORE_EVENTS.
  if (channel == detail::EVENTS_CHANNEL) {
    auto respond = later_reply(id_json, document, send_reply);
    if (documents.wanted) {
      documents.wanted(document, std::move(respond));
    } else {
      respond(std::string(commands::NO_MORE_EVENTS));
    }
    return S_OK;
  }
  // The document reports that it is going. It is answered with null at once, so the script's
  // promise settles.
  if (channel == detail::GONE_CHANNEL) {
    if (documents.gone) {
      documents.gone(document);
    }
    send_reply(widen(detail::native_reply_message(id_json, document, std::string("null"))));
    return S_OK;
  }
  // Every other channel is a call for the core, answered with its result or its error.
  send_reply(
      widen(detail::native_reply_message(id_json, document, answer_call(origin, message, answer))));
  return S_OK;
}

HRESULT answer_frame_web_message(ICoreWebView2Frame* sender,
                                 ICoreWebView2WebMessageReceivedEventArgs* args,
                                 const PageCallAnswer& answer, const DocumentEvents& documents) {
  // Replies go back through the frame that sent the message, and that needs ICoreWebView2Frame2. A
  // frame without it gets no answer.
  ComPtr<ICoreWebView2Frame2> replying;
  if (sender == nullptr ||
      FAILED(sender->QueryInterface(IID_ICoreWebView2Frame2,
                                    reinterpret_cast<void**>(replying.put())))) {
    return S_OK;
  }
  // Shared, since a wait's reply may be sent after this message has been handled.
  const auto frame = std::make_shared<ComPtr<ICoreWebView2Frame2>>(std::move(replying));
  return answer_web_message(
      args, answer,
      [frame](const std::wstring& reply) { (*frame)->PostWebMessageAsJson(reply.c_str()); },
      documents);
}

HRESULT listen_to_frame(ICoreWebView2FrameCreatedEventArgs* args, PageCallAnswer answer,
                        const std::weak_ptr<EventRegistrations>& registrations,
                        DocumentEvents documents) {
  ComPtr<ICoreWebView2Frame> frame;
  // A frame-created event whose frame cannot be read gets no channel.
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
      [answer = std::move(answer), documents = std::move(documents)](
          ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* message_args) {
        return answer_frame_web_message(sender, message_args, answer, documents);
      }));
  EventRegistrationToken token{};
  const HRESULT added = frame2->add_WebMessageReceived(message.get(), &token);
  // The registrations are held weakly. If they are gone, the handler is still added, but its token
  // is not kept.
  if (const auto kept = registrations.lock()) {
    kept->keep(frame2.get(), added, token, &ICoreWebView2Frame2::remove_WebMessageReceived);
  }
  return S_OK;
}

}  // namespace veskaro::shell::win32
