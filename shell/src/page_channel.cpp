#include "page_channel.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace veskaro::shell::detail {

namespace {

// Accepts only messages a frame posted to itself; every call gets exactly one reply, also when
// its command is not a string or its arguments cannot be sent (cycles, BigInt).
constexpr std::string_view SCRIPT_HEAD = R"js((() => {
  const post = )js";
constexpr std::string_view SCRIPT_BODY = R"js(;
  const describe = (error) => { try { return String(error && error.message); } catch { return 'malformed call'; } };
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || data === null || typeof data !== 'object' || data.kind !== 'veskaro-invoke') return;
    const reply = (message) => window.postMessage(Object.assign({ kind: 'veskaro-reply', id: data.id }, message), '*');
    let call;
    try {
      if (typeof data.command !== 'string') throw new TypeError('the command must be a string');
      const args = JSON.stringify(data.args === undefined ? null : data.args);
      if (typeof args !== 'string') throw new TypeError('the arguments cannot be sent');
      call = { origin: self.origin, command: data.command, args };
    } catch (error) {
      reply({ ok: false, error: describe(error) });
      return;
    }
    Promise.resolve().then(() => post(call))
      .then((value) => reply({ ok: true, value }), (error) => reply({ ok: false, error: describe(error) }));
  });
})();)js";

}  // namespace

std::string page_channel_script(std::string_view native_post) {
  std::string script;
  script.reserve(SCRIPT_HEAD.size() + native_post.size() + SCRIPT_BODY.size());
  script.append(SCRIPT_HEAD).append(native_post).append(SCRIPT_BODY);
  return script;
}

Result<PageCall> make_page_call(std::string origin, std::string command, std::string args_json) {
  if (command.empty() || command.size() > MAX_COMMAND_NAME_BYTES ||
      command.find('\0') != std::string::npos) {
    return Error{ErrorKind::invalid_argument, "malformed command name"};
  }
  if (args_json.size() > commands::MAX_ARGUMENTS_BYTES) {
    return Error{ErrorKind::invalid_argument, "the arguments are too large"};
  }
  return PageCall{.origin = std::move(origin),
                  .command = std::move(command),
                  .args_json = std::move(args_json)};
}

std::string native_reply_message(std::string_view id_json, const Result<std::string>& answer) {
  nlohmann::json reply = {
      {"kind", NATIVE_REPLY_KIND},
      {"id", nlohmann::json::parse(id_json, nullptr, /*allow_exceptions=*/false)}};
  if (answer) {
    auto value = nlohmann::json::parse(*answer, nullptr, /*allow_exceptions=*/false);
    reply["ok"] = true;
    reply["value"] = value.is_discarded() ? nlohmann::json() : value;
  } else {
    reply["ok"] = false;
    reply["error"] = answer.error().message;
  }
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Error refused_call(std::string_view command) {
  return Error{ErrorKind::not_allowed, "command " + std::string(command) + " not allowed"};
}

}  // namespace veskaro::shell::detail
