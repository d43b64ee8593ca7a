// The shell's page commands: every name a page may ask for, by group, and the handlers of the
// ones that need no window or web view. Which page may call which command is the permission
// set's business; this is only what exists and what it does.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "commands/event_bus.hpp"
#include "commands/resource_table.hpp"
#include "veskaro/shell/configuration.hpp"
#include "veskaro/shell/result.hpp"
#include "veskaro/shell/user_folders.hpp"

namespace veskaro::shell::commands {

// The version of this shell, as app:shell_version reports it.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

enum class CommandGroup : std::uint8_t {
  application,
  events,
  paths,
  resources,
  webviews,
  windows,
  opener,
  window_state,
};

struct CatalogueEntry {
  std::string_view name;  // "group:operation", the name pages use
  CommandGroup group;
};

// Every command the shell knows, in a fixed order. Images, menus and tray icons are not here
// yet: asking for one is asking for an unknown command.
[[nodiscard]] std::span<const CatalogueEntry> command_catalogue();
[[nodiscard]] bool is_catalogued(std::string_view command);

// Window labels are short; a longer one names no window.
inline constexpr std::size_t MAX_LABEL_BYTES = 256;

// Application events a page can follow with app:listen; the native side sends them.
inline constexpr std::string_view WINDOW_CREATED_EVENT = "app:window-created";
inline constexpr std::string_view WINDOW_DESTROYED_EVENT = "app:window-destroyed";
inline constexpr std::string_view WINDOW_FOCUSED_EVENT = "app:window-focused";
inline constexpr std::string_view WINDOW_BLURRED_EVENT = "app:window-blurred";
inline constexpr std::string_view THEME_CHANGED_EVENT = "app:theme-changed";

// What the commands read from the running application and how their messages reach pages.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  [[nodiscard]] virtual const ShellConfiguration& configuration() const = 0;
  [[nodiscard]] virtual Result<std::string> user_folder(UserFolder folder) const = 0;
  // The process's working directory, for path:resolve.
  [[nodiscard]] virtual Result<std::string> current_directory() const = 0;
  // Hands one message (JSON text) to the page of the window with this label.
  virtual Status post_page_message(std::string_view label, std::string_view message) = 0;
};

// The user folder a page names ("downloads"), or not_found.
[[nodiscard]] Result<UserFolder> user_folder_named(std::string_view name);

class DefaultCommands {
 public:
  explicit DefaultCommands(CommandHost& host);

  // Whether a handler for this command lives here (the others belong to extensions, or are
  // not built yet).
  [[nodiscard]] bool handles(std::string_view command) const;
  // Runs a command for a page of the window `caller_label`; the reply is JSON text. The
  // permission check comes first and is the caller's.
  Result<std::string> call(std::string_view caller_label, std::string_view command,
                           std::string_view args_json);

  // Native side: sends an application event to the windows that follow it.
  void emit_application_event(std::string_view event, const nlohmann::json& payload);
  // The window's page is gone (the window closed, or it loaded a new document): its listeners
  // and resources go with it, so that the next page, perhaps of another origin, gets none of
  // the events the last one asked for.
  void forget_page(std::string_view label);
  [[nodiscard]] ResourceTable& resources() noexcept { return resources_; }

 private:
  using Handler = Result<nlohmann::json> (DefaultCommands::*)(std::string_view caller,
                                                              const Arguments& args);

  Result<nlohmann::json> app_name(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> app_version(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> app_identifier(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> app_bundle_type(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> app_shell_version(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> app_supports_multiple_windows(std::string_view caller,
                                                       const Arguments& args);
  Result<nlohmann::json> app_listen(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> unlisten(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> event_emit(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> event_emit_to(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> event_listen(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_basename(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_dirname(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_extname(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_is_absolute(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_join(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_normalize(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_resolve(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> path_resolve_directory(std::string_view caller, const Arguments& args);
  Result<nlohmann::json> resources_close(std::string_view caller, const Arguments& args);

  void deliver(const std::vector<EventDelivery>& deliveries);

  CommandHost& host_;
  EventBus events_;
  ResourceTable resources_;
  std::map<std::string_view, Handler, std::less<>> handlers_;
};

}  // namespace veskaro::shell::commands
