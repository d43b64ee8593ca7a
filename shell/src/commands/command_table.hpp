// Every page command the application answers, by name: the shell's own groups and the ones its
// extensions bring. An entry is a name and a handler that decodes its own arguments, so a new
// command is one new entry.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "veskaro/shell/application.hpp"
#include "veskaro/shell/result.hpp"

namespace veskaro::shell {

namespace commands {
class Arguments;
}

// The page that made a call, as its command sees it.
struct PageCaller {
  AppHandle app;
  std::string_view label;     // the caller's window
  std::string_view document;  // the calling document's identity (event_bus.hpp: DocumentKey)
};

// Gets the call's arguments already parsed and bounded, asks them for its members, and answers
// a JSON value or an error that the calling page sees as a rejection.
using PageCommandHandler = std::function<Result<nlohmann::json>(const PageCaller& caller,
                                                                const commands::Arguments& args)>;

struct PageCommand {
  std::string_view name;  // "group:operation", the name pages use; the table keeps a copy
  PageCommandHandler handler;
};

}  // namespace veskaro::shell

namespace veskaro::shell::commands {

class CommandTable {
 public:
  // Adds a group of commands, or none of them when one's name is already taken (in the table
  // or earlier in the group): a name has one handler.
  Status add(std::span<const PageCommand> group);
  // nullptr when no command has this name.
  [[nodiscard]] const PageCommandHandler* find(std::string_view name) const;

 private:
  std::map<std::string, PageCommandHandler, std::less<>> handlers_;
};

// Decodes a call's argument text, runs the command on it and renders the answer as JSON text;
// invalid UTF-8 in an answer is replaced rather than failing the call.
[[nodiscard]] Result<std::string> run_page_command(const PageCommandHandler& handler,
                                                   const PageCaller& caller,
                                                   std::string_view args_json);

}  // namespace veskaro::shell::commands
