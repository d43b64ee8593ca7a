// The page-to-native channel's protocol, the same on every engine: a page posts
// {kind: "veskaro-invoke", id, command, args} to its own window; a script in a world of the
// shell's own (which page scripts cannot see) adds the frame's true origin and hands the call to
// native code; the reply comes back as {kind: "veskaro-reply", id, ok, value | error}. Engines
// whose native side can only answer by posting a message back (WebView2) post
// {kind: "veskaro-native-reply", id, document, ok, value | error} to the channel script, which
// awaits it and takes only replies that name its own document.
//
// Events: each document draws an identity of its own when it begins (random, kept in the
// channel script). Once it listens, its channel keeps one "next events" wait open
// ({channel: "events", origin, document}); the core answers it with the document's queued event
// messages, which the script posts to its own window as {kind: "veskaro-event", event, payload},
// and waits again. Answers go to the document that waited and nowhere else, so a frame gets its
// own events, and a document that has gone takes its undelivered ones with it. When a document
// that listened is hidden for good its channel says so ({channel: "gone", document}).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/argument_limits.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::detail {

inline constexpr std::string_view INVOKE_KIND = "veskaro-invoke";
inline constexpr std::string_view REPLY_KIND = "veskaro-reply";
inline constexpr std::string_view EVENT_KIND = "veskaro-event";
inline constexpr std::string_view NATIVE_REPLY_KIND = "veskaro-native-reply";
// The channel's two messages besides calls, named in their "channel" member.
inline constexpr std::string_view EVENTS_CHANNEL = "events";
inline constexpr std::string_view GONE_CHANNEL = "gone";
// A document identity: 16 random bytes as 32 lowercase hexadecimal digits.
inline constexpr std::size_t DOCUMENT_IDENTITY_DIGITS = 32;

// A command name is short; arguments are bounded (commands::MAX_ARGUMENTS_BYTES) so one call
// cannot hold the process hostage.
inline constexpr std::size_t MAX_COMMAND_NAME_BYTES = 256;

// The channel script for an engine. `native_post` is a JavaScript function expression, evaluated
// once at document start, that takes the call object and returns a promise of the reply value.
[[nodiscard]] std::string page_channel_script(std::string_view native_post);

// Checks the fields the channel script sent. Strings arrive with their length: a name holding
// a NUL, an empty or oversized name, or oversized arguments is refused, never cut.
// A document identity the channel script could not have drawn is refused too.
[[nodiscard]] Result<PageCall> make_page_call(std::string origin, std::string document,
                                              std::string command, std::string args_json);

// Whether the text has the form of a document identity the channel script draws.
[[nodiscard]] bool is_document_identity(std::string_view text);

// The native reply to the call with this id (its JSON text, as the call carried it) from this
// document, as JSON text: the answer's value parsed (null when it is not JSON), or the error's
// message. Text that is not UTF-8 is replaced, never a reason to send nothing.
[[nodiscard]] std::string native_reply_message(std::string_view id_json, std::string_view document,
                                               const Result<std::string>& answer);

// One answer for unknown and refused commands, so pages learn nothing about what exists.
[[nodiscard]] Error refused_call(std::string_view command);

}  // namespace veskaro::shell::detail
