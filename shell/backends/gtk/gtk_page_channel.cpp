#include "gtk_page_channel.hpp"

#include "gtk_util.hpp"

namespace veskaro::shell::gtk {

namespace {

constexpr const char* kWorld = "veskaro-shell";
constexpr const char* kHandler = "veskaroShell";

// Runs in every frame, in our world. It accepts only messages the frame posted to itself and
// tags each with self.origin (not location.origin, which a sandboxed frame does not own).
constexpr const char* kChannelScript = R"js((() => {
  const channel = window.webkit.messageHandlers.veskaroShell;
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || !data || data.kind !== 'veskaro-invoke') return;
    const reply = (message) => window.postMessage(Object.assign({ kind: 'veskaro-reply', id: data.id }, message), '*');
    channel.postMessage({ origin: self.origin, command: String(data.command), args: JSON.stringify(data.args === undefined ? null : data.args) })
      .then((value) => reply({ ok: true, value }), (error) => reply({ ok: false, error: String(error && error.message) }));
  });
})();)js";

std::string string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) {
    return {};
  }
  GcharPtr text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "malformed call");
    return TRUE;
  }
  const PageCall call{.origin = string_property(message, "origin"),
                      .command = string_property(message, "command"),
                      .args_json = string_property(message, "args")};
  const auto result = (*static_cast<PageCallSink*>(data))(call);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    return TRUE;
  }
  GObjectPtr<JSCValue> value(
      jsc_value_new_from_json(jsc_value_get_context(message), result.value().c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

}  // namespace

void install_page_channel(WebKitUserContentManager* content, PageCallSink* sink) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), sink);
  auto* script = webkit_user_script_new_for_world(
      kChannelScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace veskaro::shell::gtk
