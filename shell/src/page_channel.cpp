#include "page_channel.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace veskaro::shell::detail {

namespace {

// Accepts only messages a frame posted to itself; every call gets exactly one reply, also when
// its command is not a string or its arguments cannot be sent (cycles, BigInt). Once a listen
// has been granted, one wait for the document's next events stays open; an answer that is not a
// batch means the document listens to nothing, and it waits again only after its next listen. A
// name or arguments over the bound are refused here, in the page's own process, so an oversized
// call never reaches native code (which checks again): a string's UTF-8 is at least as long as its
// length, and at most three bytes for each of its UTF-16 units.
constexpr std::string_view SCRIPT_HEAD = R"js((() => {
  const MAX_NAME = )js";
// Room for the two limits written into the script as decimal numbers.
constexpr std::size_t LIMIT_DIGITS = 20;
constexpr std::string_view SCRIPT_LIMIT = R"js(, MAX_ARGS = )js";
constexpr std::string_view SCRIPT_POST = R"js(;
  const utf8Length = (text) => {
    let bytes = text.length;
    for (let i = 0; i < text.length; i += 1) {
      const unit = text.charCodeAt(i);
      if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) { bytes += 2; i += 1; continue; }
      }
      bytes += unit < 0x80 ? 0 : unit < 0x800 ? 1 : 2;
    }
    return bytes;
  };
  const tooLong = (text, limit) => text.length > limit || (text.length * 3 > limit && utf8Length(text) > limit);
  const DOCUMENT = Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
  const post = )js";
constexpr std::string_view SCRIPT_BODY = R"js(;
  const describe = (error) => { try { return String(error && error.message); } catch { return 'malformed call'; } };
  const LISTENING = new Set(['app:listen', 'event:listen']);
  let listened = false;
  let waiting = false;
  const waitForEvents = () => {
    waiting = true;
    Promise.resolve().then(() => post({ channel: 'events', origin: self.origin, document: DOCUMENT }))
      .then((batch) => {
        if (!Array.isArray(batch)) { waiting = false; return; }
        for (const message of batch) window.postMessage(message, '*');
        waitForEvents();
      }, () => { waiting = false; });
  };
  window.addEventListener('pagehide', () => {
    if (!listened) return;
    listened = false;
    waiting = false;
    Promise.resolve().then(() => post({ channel: 'gone', origin: self.origin, document: DOCUMENT })).catch(() => {});
  });
  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || data === null || typeof data !== 'object' || data.kind !== 'veskaro-invoke') return;
    const reply = (message) => window.postMessage(Object.assign({ kind: 'veskaro-reply', id: data.id }, message), '*');
    let call;
    try {
      if (typeof data.command !== 'string') throw new TypeError('the command must be a string');
      if (data.command.length === 0 || tooLong(data.command, MAX_NAME)) throw new RangeError('malformed command name');
      const args = JSON.stringify(data.args === undefined ? null : data.args);
      if (typeof args !== 'string') throw new TypeError('the arguments cannot be sent');
      if (tooLong(args, MAX_ARGS)) throw new RangeError('the arguments are too large');
      call = { origin: self.origin, document: DOCUMENT, command: data.command, args };
    } catch (error) {
      reply({ ok: false, error: describe(error) });
      return;
    }
    Promise.resolve().then(() => post(call))
      .then((value) => {
        if (LISTENING.has(call.command)) {
          listened = true;
          if (!waiting) waitForEvents();
        }
        reply({ ok: true, value });
      }, (error) => reply({ ok: false, error: describe(error) }));
  });
})();)js";

}  // namespace

std::string page_channel_script(std::string_view native_post) {
  std::string script;
  script.reserve(SCRIPT_HEAD.size() + SCRIPT_LIMIT.size() + SCRIPT_POST.size() +
                 native_post.size() + SCRIPT_BODY.size() + 2 * LIMIT_DIGITS);
  script.append(SCRIPT_HEAD)
      .append(std::to_string(MAX_COMMAND_NAME_BYTES))
      .append(SCRIPT_LIMIT)
      .append(std::to_string(commands::MAX_ARGUMENTS_BYTES))
      .append(SCRIPT_POST)
      .append(native_post)
      .append(SCRIPT_BODY);
  return script;
}

bool is_document_identity(std::string_view text) {
  return text.size() == DOCUMENT_IDENTITY_DIGITS && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

Result<PageCall> make_page_call(std::string origin, std::string document, std::string command,
                                std::string args_json) {
  if (!is_document_identity(document)) {
    return Error{ErrorKind::invalid_argument, "malformed document identity"};
  }
  if (command.empty() || command.size() > MAX_COMMAND_NAME_BYTES ||
      command.find('\0') != std::string::npos) {
    return Error{ErrorKind::invalid_argument, "malformed command name"};
  }
  if (args_json.size() > commands::MAX_ARGUMENTS_BYTES) {
    return Error{ErrorKind::invalid_argument, "the arguments are too large"};
  }
  return PageCall{.origin = std::move(origin),
                  .document = std::move(document),
                  .command = std::move(command),
                  .args_json = std::move(args_json)};
}

std::string native_reply_message(std::string_view id_json, std::string_view document,
                                 const Result<std::string>& answer) {
  nlohmann::json reply = {
      {"kind", NATIVE_REPLY_KIND},
      {"id", nlohmann::json::parse(id_json, nullptr, /*allow_exceptions=*/false)},
      {"document", document}};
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
