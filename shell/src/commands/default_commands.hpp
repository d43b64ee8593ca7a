// The shell's own page commands that need no window or web view: the application's facts,
// events between pages, path text and releasing resources. Which page may call which command
// is the permission set's business; this is only what they do.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/command_table.hpp"
#include "commands/event_bus.hpp"
#include "commands/event_mailbox.hpp"
#include "commands/resource_table.hpp"
#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"

namespace veskaro::shell::commands {

// The version of this shell, as app:shell_version reports it.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

// Application events a page can follow with app:listen; the native side sends them.
inline constexpr std::string_view WINDOW_CREATED_EVENT = "app:window-created";
inline constexpr std::string_view WINDOW_DESTROYED_EVENT = "app:window-destroyed";
inline constexpr std::string_view WINDOW_FOCUSED_EVENT = "app:window-focused";
inline constexpr std::string_view WINDOW_BLURRED_EVENT = "app:window-blurred";
inline constexpr std::string_view THEME_CHANGED_EVENT = "app:theme-changed";

// What the commands read from the running application.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  [[nodiscard]] virtual const ShellConfiguration& configuration() const = 0;
  [[nodiscard]] virtual Result<std::string> user_folder(UserFolder folder) const = 0;
  // The process's working directory, for path:resolve.
  [[nodiscard]] virtual Result<std::string> current_directory() const = 0;
};

// The user folder a page names ("downloads"), or not_found.
[[nodiscard]] Result<UserFolder> user_folder_named(std::string_view name);

class DefaultCommands {
 public:
  explicit DefaultCommands(CommandHost& host);
  // The commands' handlers point back here.
  DefaultCommands(const DefaultCommands&) = delete;
  DefaultCommands& operator=(const DefaultCommands&) = delete;
  ~DefaultCommands() = default;

  // The app:, event:, path: and resources: commands, for the command table.
  [[nodiscard]] std::span<const PageCommand> commands() const noexcept { return commands_; }

  // Native side: sends an application event to the documents that follow it.
  void emit_application_event(std::string_view event, const nlohmann::json& payload);
  // A document's channel waits for its next events (event_mailbox.hpp); one that listens to
  // nothing is answered NO_MORE_EVENTS at once.
  void wait_for_events(const DocumentKey& document, EventBatchResponder respond);
  // The window's page is gone (the window closed, or it loaded a new document), and with it
  // every frame's: their listeners, undelivered events and resources go with it, so that the
  // next page, perhaps of another origin, gets none of what the last one asked for.
  void forget_page(std::string_view label);
  // One document of the window is gone (a frame left or was removed): the same for it alone.
  void forget_document(const DocumentKey& document);
  [[nodiscard]] ResourceTable& resources() noexcept { return resources_; }

 private:
  [[nodiscard]] std::vector<PageCommand> make_commands();
  void deliver(const std::vector<EventDelivery>& deliveries);

  CommandHost& host_;
  EventBus events_;
  EventMailboxes mailboxes_;
  ResourceTable resources_;
  std::vector<PageCommand> commands_;  // last: its handlers use the members above
};

}  // namespace veskaro::shell::commands
