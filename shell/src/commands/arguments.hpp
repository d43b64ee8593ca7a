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

#include "commands/argument_limits.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell::commands {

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

// The text member of a command that takes that one member and nothing else.
[[nodiscard]] Result<std::string> sole_text(const Arguments& args, std::string_view name,
                                            std::size_t max_bytes = MAX_TEXT_BYTES);

}  // namespace veskaro::shell::commands
