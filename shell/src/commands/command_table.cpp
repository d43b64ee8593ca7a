/*
 * Keeps page command handlers in a map keyed by name and runs one on a call's argument text. A
 * caller looks the name up with find, then passes the handler to run_page_command, which gives
 * back compact JSON text or the first error.
 */
#include "commands/command_table.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"

namespace veskaro::shell::commands {

Status CommandTable::add(std::span<const PageCommand> group) {
  // The whole group is checked before any entry goes in, so a duplicate leaves the table as it
  // was; e.g. the group {a, b, a} fails at its third entry and adds nothing.
  for (auto it = group.begin(); it != group.end(); ++it) {
    const bool earlier_in_group =
        std::any_of(group.begin(), it, [&](const PageCommand& c) { return c.name == it->name; });
    if (earlier_in_group || find(it->name) != nullptr) {
      return Error{ErrorKind::invalid_argument,
                   "page command '" + std::string(it->name) + "' is defined twice"};
    }
  }
  for (const auto& command : group) {
    handlers_.emplace(command.name, command.handler);
  }
  return success();
}

const PageCommandHandler* CommandTable::find(std::string_view name) const {
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

Result<std::string> run_page_command(const PageCommandHandler& handler, const PageCaller& caller,
                                     std::string_view args_json) {
  auto args = Arguments::parse(args_json);
  if (!args) {
    return args.error();
  }
  auto reply = handler(caller, *args);
  if (!reply) {
    return reply.error();
  }
  return reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veskaro::shell::commands
