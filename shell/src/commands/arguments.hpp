// Strict, bounded decoding of a page command's arguments: one JSON object with named members
// (or nothing, for a command that takes none). Anything a page sends is checked here before a
// handler sees it, and every fault is an invalid_argument error that names the member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::commands {

// The whole argument text; large enough for any event payload a page should send.
inline constexpr std::size_t MAX_ARGUMENTS_BYTES = std::size_t{1} << 20;
// Objects and arrays nested deeper than this are refused before anything is built.
inline constexpr std::size_t MAX_ARGUMENTS_DEPTH = 32;
// One text member (a path, a label, a name). Windows' longest path is 32,767 characters.
inline constexpr std::size_t MAX_TEXT_BYTES = 32767;
// One list member (the parts of a path to join).
inline constexpr std::size_t MAX_LIST_ITEMS = 256;
// Integers a page can send exactly: JavaScript numbers are doubles.
inline constexpr std::int64_t MAX_SAFE_INTEGER = (std::int64_t{1} << 53) - 1;

class Arguments {
 public:
  // Empty text and "null" mean no members; otherwise the text must be one JSON object.
  static Result<Arguments> parse(std::string_view text);

  // Refuses members the command does not take, so that a misspelt name is not ignored.
  [[nodiscard]] Status allow_only(std::initializer_list<std::string_view> names) const;

  [[nodiscard]] Result<std::string> required_text(std::string_view name,
                                                  std::size_t max_bytes = MAX_TEXT_BYTES) const;
  [[nodiscard]] Result<std::optional<std::string>> optional_text(
      std::string_view name, std::size_t max_bytes = MAX_TEXT_BYTES) const;
  [[nodiscard]] Result<std::vector<std::string>> required_text_list(
      std::string_view name, std::size_t max_items = MAX_LIST_ITEMS) const;
  // A whole number in [min, max]; 3.0 counts, 3.5 does not.
  [[nodiscard]] Result<std::int64_t> required_integer(std::string_view name, std::int64_t min,
                                                      std::int64_t max) const;
  // Any JSON value (null when absent), for payloads that are passed on unread.
  [[nodiscard]] nlohmann::json optional_value(std::string_view name) const;

 private:
  explicit Arguments(nlohmann::json members) : members_(std::move(members)) {}
  [[nodiscard]] const nlohmann::json* find(std::string_view name) const;

  nlohmann::json members_;  // always an object
};

// An invalid_argument error about one member: "argument 'path': <problem>".
[[nodiscard]] Error argument_error(std::string_view name, std::string_view problem);

// Decodes a call's argument text, runs the command on it and renders the reply as JSON text;
// invalid UTF-8 in a reply is replaced rather than failing the call.
template <class Run>
Result<std::string> reply_to_call(std::string_view args_json, Run&& run) {
  auto args = Arguments::parse(args_json);
  if (!args) {
    return args.error();
  }
  auto reply = std::forward<Run>(run)(*args);
  if (!reply) {
    return reply.error();
  }
  return reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veskaro::shell::commands
