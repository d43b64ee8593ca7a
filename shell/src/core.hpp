// The application's shared state: configuration, extensions, windows and the backend.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "commands/command_table.hpp"
#include "commands/core_command_host.hpp"
#include "commands/default_commands.hpp"
#include "veskaro/shell/application.hpp"

namespace veskaro::shell::detail {

class Core {
 public:
  Core(ShellConfiguration configuration, std::unique_ptr<Backend> backend,
       std::vector<std::unique_ptr<Extension>> extensions, SetupHook setup);

  [[nodiscard]] const ShellConfiguration& config() const noexcept { return config_; }
  [[nodiscard]] Backend& backend() noexcept { return *backend_; }
  // What the windows' engines reported, and the rules run on it.
  [[nodiscard]] EngineFacts& facts() noexcept { return facts_; }
  [[nodiscard]] NativeWindow* find_window(std::string_view label) noexcept;
  [[nodiscard]] std::vector<std::string> window_labels() const;

  // Initialises the extensions in registration order, each once its page commands have joined
  // the shell's; the first that fails (or brings a command name already taken) or ends
  // start-up stops it.
  Result<Startup> initialise_extensions();
  // With an opener, the engine loads the new window itself (a page's window.open or link).
  Result<Window> build_window(WindowSettings settings, NativeWindow* opener = nullptr);
  // Runs the event loop until the application exits, tells everyone, and ends the process.
  [[noreturn]] void run(RunEventHandler on_event);
  // The two halves of run(), apart so that tests can drive them without ending the process.
  void run_loop(RunEventHandler on_event);
  void notify_exit();

 private:
  void handle_ready();
  void handle_window_event(const std::string& label, const WindowEvent& event);
  void show_outside_bar(const std::string& label, const std::string& committed_url);
  [[nodiscard]] bool notification_allowed(const std::string& label, const std::string& page_uri);
  bool handle_close_requested(const std::string& label);
  void handle_window_destroyed(const std::string& label);
  // A window's web view could not be made again: the program ends with its line.
  [[noreturn]] void handle_web_view_lost(const Error& error);
  Result<std::string> handle_page_call(const std::string& label, const PageCall& call);
  Result<Startup> initialise_extension(Extension& extension);

  ShellConfiguration config_;
  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  SetupHook setup_;
  RunEventHandler on_event_;
  EngineFacts facts_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  // Each window's rule for the bar above somebody else's page, by label.
  std::map<std::string, OutsideBarRule, std::less<>> outside_bar_rules_;
  // Each window's gate for its pages' notifications, by label.
  std::map<std::string, NotificationGate, std::less<>> notification_gates_;
  bool ready_ = false;
  // The last window has gone: the loop is ending at the user's wish.
  bool every_window_closed_ = false;
  // The shell's own page commands; declared after the windows they post to.
  commands::CoreCommandHost command_host_;
  commands::DefaultCommands default_commands_{command_host_};
  // Every command a page can name, the shell's and the extensions'; after what they use.
  commands::CommandTable page_commands_;
};

}  // namespace veskaro::shell::detail
