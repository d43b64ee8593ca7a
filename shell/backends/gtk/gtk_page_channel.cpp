#include "gtk_page_channel.hpp"

#include <memory>
#include <string>

#include "../../src/page_channel.hpp"
#include "gtk_handle.hpp"
#include "gtk_load_failures.hpp"
#include "gtk_window.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* WORLD = "veskaro-shell";
constexpr const char* HANDLER = "veskaroShell";

// The channel script's way to native code, bound once to our world's message handler.
std::string native_post() {
  return std::string(
             "((channel) => (call) => channel.postMessage(call))"
             "(window.webkit.messageHandlers.") +
         HANDLER + ")";
}

constexpr const char* WELL_FORMED_KEY = "veskaro-well-formed";
// True when the string has no lone surrogate; such a string has no UTF-8 form, and the engine's
// conversion would cut it short there, so a name with one could pass for a shorter name.
constexpr const char* WELL_FORMED_SOURCE = "(text) => !/\\p{Cs}/u.test(text)";

// The test runs in the context the message was unpacked into, made once per context.
bool is_well_formed(JSCValue* text) {
  auto* context = jsc_value_get_context(text);
  auto* test = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), WELL_FORMED_KEY));
  if (test == nullptr) {
    test = jsc_context_evaluate(context, WELL_FORMED_SOURCE, -1);
    g_object_set_data_full(G_OBJECT(context), WELL_FORMED_KEY, test, g_object_unref);
  }
  const GObjectPtr<JSCValue> answer(
      jsc_value_function_call(test, JSC_TYPE_VALUE, text, G_TYPE_NONE));
  return answer && jsc_value_to_boolean(answer.get()) != FALSE;
}

// A string member with its full length: text is never cut at a NUL or a lone surrogate on the
// way in. A string that cannot be carried whole counts as missing.
std::string string_property(JSCValue* object, const char* name) {
  const GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || jsc_value_is_string(value.get()) == FALSE || !is_well_formed(value.get())) {
    return {};
  }
  const GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
  if (!bytes) {
    return {};
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data != nullptr ? std::string(data, size) : std::string();
}

void reply_error(WebKitScriptMessageReply* reply, const Error& error) {
  webkit_script_message_reply_return_error_message(reply, error.message.c_str());
}

void reply_json(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& json) {
  const GObjectPtr<JSCValue> value(jsc_value_new_from_json(context, json.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// A wait for events, answered later: the reply and the context its value is made in are kept
// until then. A reply dropped unanswered (its document gone) reaches nobody.
struct HeldReply {
  HeldReply(WebKitScriptMessageReply* held, JSCContext* in)
      : reply(webkit_script_message_reply_ref(held)),
        context(static_cast<JSCContext*>(g_object_ref(in))) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() { webkit_script_message_reply_unref(reply); }

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

commands::EventBatchResponder later_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto held = std::make_shared<HeldReply>(reply, context);
  return [held](const std::string& batch) { reply_json(held->reply, held->context.get(), batch); };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  if (jsc_value_is_object(message) == FALSE) {
    reply_error(reply, Error{ErrorKind::invalid_argument, "malformed call"});
    return TRUE;
  }
  const auto& sink = *static_cast<PageChannelSink*>(data);
  auto* context = jsc_value_get_context(message);
  // The core checks the fields; they go as the channel script sent them.
  const auto channel = string_property(message, "channel");
  const auto document = string_property(message, "document");
  if (channel == detail::EVENTS_CHANNEL) {
    sink.events_wanted(document, later_reply(reply, context));
    return TRUE;
  }
  if (channel == detail::GONE_CHANNEL) {
    sink.gone(document);
    reply_json(reply, context, "null");
    return TRUE;
  }
  const PageCall call{.origin = string_property(message, "origin"),
                      .document = document,
                      .command = string_property(message, "command"),
                      .args_json = string_property(message, "args")};
  const auto result = sink.call(call);
  if (!result) {
    reply_error(reply, result.error());
    return TRUE;
  }
  reply_json(reply, context, result.value());
  return TRUE;
}

}  // namespace

void install_page_channel(WebKitUserContentManager* content, PageChannelSink* sink) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, HANDLER, WORLD);
  const std::string signal = std::string("script-message-with-reply-received::") + HANDLER;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), sink);
  const auto script = detail::page_channel_script(native_post());
  const UserScriptPtr user_script(webkit_user_script_new_for_world(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, FAILURE_SCREEN_PATTERNS));
  webkit_user_content_manager_add_script(content, user_script.get());
}

void remove_page_channel(WebKitUserContentManager* content, PageChannelSink* sink) {
  g_signal_handlers_disconnect_by_data(content, sink);
}

}  // namespace veskaro::shell::gtk
