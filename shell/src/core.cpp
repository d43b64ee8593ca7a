#include "core.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/window_commands.hpp"
#include "page_channel.hpp"
#include "veskaro/shell/fatal.hpp"
#include "web_process_recovery.hpp"

namespace veskaro::shell::detail {

Core::Core(ShellConfiguration configuration, std::unique_ptr<Backend> backend,
           std::vector<std::unique_ptr<Extension>> extensions, SetupHook setup)
    : config_(std::move(configuration)),
      backend_(std::move(backend)),
      extensions_(std::move(extensions)),
      setup_(std::move(setup)),
      command_host_(*this) {
  // Fixed at build time, so a name given twice is the shell's own mistake.
  const auto window_commands = commands::window_commands();
  for (const auto group :
       {default_commands_.commands(), std::span<const PageCommand>(window_commands)}) {
    if (auto added = page_commands_.add(group); !added) {
      fail_fast("The shell's page commands: " + added.error().message);
    }
  }
}

NativeWindow* Core::find_window(std::string_view label) noexcept {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Core::window_labels() const {
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, window] : windows_) {
    labels.push_back(label);
  }
  return labels;
}

Result<Startup> Core::initialise_extensions() {
  for (const auto& extension : extensions_) {
    auto started = initialise_extension(*extension);
    if (!started) {
      return Error{started.error().kind,
                   std::string(extension->name()) + ": " + started.error().message};
    }
    if (*started == Startup::end_process) {
      return Startup::end_process;
    }
  }
  return Startup::proceed;
}

Result<Startup> Core::initialise_extension(Extension& extension) {
  if (auto added = page_commands_.add(extension.page_commands()); !added) {
    return added.error();
  }
  return extension.initialise(AppHandle(this));
}

Result<Window> Core::build_window(WindowSettings settings, NativeWindow* opener) {
  if (!backend_->on_main_thread()) {
    return Error{ErrorKind::not_allowed, "windows can only be built on the event-loop thread"};
  }
  if (find_window(settings.label) != nullptr) {
    return Error{ErrorKind::invalid_argument,
                 "a window labelled '" + settings.label + "' already exists"};
  }
  if (!settings.icon) {
    settings.icon = config_.default_window_icon;
  }
  std::vector<InitializationScript> extension_scripts;
  for (const auto& extension : extensions_) {
    for (auto& script : extension->page_scripts()) {
      extension_scripts.push_back(std::move(script));
    }
  }
  WindowObserver observer;
  observer.on_event = [this](const std::string& label, const WindowEvent& event) {
    handle_window_event(label, event);
  };
  observer.on_close_requested = [this](const std::string& label) {
    return handle_close_requested(label);
  };
  observer.on_destroyed = [this](const std::string& label) { handle_window_destroyed(label); };
  observer.on_create_window = [this](const WindowSettings& requested,
                                     NativeWindow& opening) -> NativeWindow* {
    auto built = build_window(requested, &opening);
    return built ? find_window(built->label()) : nullptr;
  };
  observer.on_page_notification = [this](const std::string& label, const std::string& page_uri) {
    return notification_allowed(label, page_uri);
  };
  observer.on_page_call = [this](const std::string& label,
                                 const PageCall& sent) -> Result<std::string> {
    auto call = make_page_call(sent.origin, sent.document, sent.command, sent.args_json);
    if (!call) {
      return call.error();
    }
    return handle_page_call(label, *call);
  };
  observer.on_events_wanted = [this](const std::string& label, const std::string& document,
                                     commands::EventBatchResponder respond) {
    // An identity no channel script could have drawn listens to nothing.
    if (!is_document_identity(document)) {
      respond(std::string(commands::NO_MORE_EVENTS));
      return;
    }
    default_commands_.wait_for_events({.label = label, .document = document}, std::move(respond));
  };
  observer.on_document_gone = [this](const std::string& label, const std::string& document) {
    default_commands_.forget_document({.label = label, .document = document});
  };
  observer.on_load_failure = [handler = settings.on_load_failure](const LoadFailure& failure) {
    return handler ? handler(failure) : LoadFailureAnswer{LeaveToEngine{}};
  };
  observer.on_web_view_lost = [this](const std::string& /*label*/, const Error& error) {
    handle_web_view_lost(error);
  };
  facts_.observe(observer);
  facts_.window_opened(settings.label, settings.on_new_window, settings.on_download,
                       settings.on_permission_request, settings.on_permission_hook_failed);
  auto native = backend_->create_window(settings, extension_scripts, std::move(observer), opener);
  if (!native) {
    facts_.window_closed(settings.label);
    return native.error();
  }
  const bool show = settings.visible;
  const std::string label = settings.label;
  auto [it, inserted] = windows_.emplace(label, std::move(native).value());
  if (settings.outside_bar) {
    outside_bar_rules_.insert_or_assign(label, settings.outside_bar);
  }
  if (settings.notification_gate) {
    notification_gates_.insert_or_assign(label, settings.notification_gate);
  }
  Window window(this, label);
  // The saved place and size are applied before the window is first shown.
  for (const auto& extension : extensions_) {
    extension->on_window_created(window);
  }
  default_commands_.emit_application_event(commands::WINDOW_CREATED_EVENT,
                                           nlohmann::json{{"label", label}});
  if (show) {
    // A failure to show leaves a hidden but working window; nothing to report.
    (void)it->second->show();
  }
  if (auto finished = it->second->finish_opening(); !finished) {
    // Closed by the user meanwhile, the window has already been dropped through its
    // destruction report; otherwise it goes now, never half made.
    if (const auto left = windows_.find(label); left != windows_.end()) {
      windows_.erase(left);
      facts_.window_closed(label);
    }
    return finished.error();
  }
  return window;
}

void Core::run(RunEventHandler on_event) {
  run_loop(std::move(on_event));
  notify_exit();
  std::fflush(nullptr);
  std::exit(EXIT_SUCCESS);
}

void Core::run_loop(RunEventHandler on_event) {
  on_event_ = std::move(on_event);
  backend_->run([this] { handle_ready(); });
}

void Core::notify_exit() {
  for (const auto& extension : extensions_) {
    extension->on_exit(AppHandle(this));
  }
  if (on_event_) {
    on_event_(AppHandle(this), RunEvent::exit);
  }
}

void Core::handle_ready() {
  if (ready_) {
    return;
  }
  ready_ = true;
  if (setup_) {
    const auto status = setup_(AppHandle(this));
    // A window the user closed while it was being made ends the program as any close does.
    if (!status && every_window_closed_) {
      return;
    }
    if (!status) {
      fail_fast("Failed to setup app: error encountered during setup hook: " +
                status.error().message);
    }
  }
  if (on_event_) {
    on_event_(AppHandle(this), RunEvent::ready);
  }
}

void Core::handle_window_event(const std::string& label, const WindowEvent& event) {
  if (const auto* committed = std::get_if<WindowDocumentCommitted>(&event)) {
    default_commands_.forget_page(label);
    show_outside_bar(label, committed->url);
  } else if (const auto* focus = std::get_if<WindowFocusChanged>(&event)) {
    default_commands_.emit_application_event(
        focus->focused ? commands::WINDOW_FOCUSED_EVENT : commands::WINDOW_BLURRED_EVENT,
        nlohmann::json{{"label", label}});
  } else if (const auto* theme = std::get_if<WindowThemeChanged>(&event)) {
    default_commands_.emit_application_event(
        commands::THEME_CHANGED_EVENT,
        nlohmann::json{{"label", label}, {"theme", theme_name(theme->theme)}});
  }
  const Window window(this, label);
  for (const auto& extension : extensions_) {
    extension->on_window_event(window, event);
  }
}

// The window's rule on the committed document; an address that does not parse gets the bar too,
// since nothing says it is ours.
void Core::show_outside_bar(const std::string& label, const std::string& committed_url) {
  const auto rule = outside_bar_rules_.find(label);
  auto* native = find_window(label);
  if (rule == outside_bar_rules_.end() || native == nullptr || committed_url.empty()) {
    return;
  }
  auto page = url::parse(committed_url);
  if (!page) {
    page = url::parse("about:blank");
  }
  if (!page) {
    return;
  }
  const auto bar = rule->second(*page);
  // A bar that cannot be drawn leaves the page as it is; there is nobody to tell.
  (void)native->show_outside_bar(bar);
}

// A page whose address does not parse shows nothing: nothing says whose notification it is.
bool Core::notification_allowed(const std::string& label, const std::string& page_uri) {
  const auto gate = notification_gates_.find(label);
  if (gate == notification_gates_.end()) {
    return true;
  }
  const auto page = url::parse(page_uri);
  return page && gate->second(*page);
}

// A blank window that cannot come back ends the program, as a first web view that cannot be
// made does: one line and the abnormal status. The extensions hear of the exit first, so the
// window's place and size are kept for the next start.
void Core::handle_web_view_lost(const Error& error) {
  notify_exit();
  fail_fast(web_view_lost_report(error.message));
}

bool Core::handle_close_requested(const std::string& label) {
  handle_window_event(label, WindowCloseRequested{});
  return true;
}

void Core::handle_window_destroyed(const std::string& label) {
  handle_window_event(label, WindowDestroyed{});
  const auto it = windows_.find(label);
  if (it == windows_.end()) {
    return;
  }
  // The native window is being torn down by its toolkit; let its wrapper go after this turn.
  auto gone = std::move(it->second);
  windows_.erase(it);
  outside_bar_rules_.erase(label);
  notification_gates_.erase(label);
  facts_.window_closed(label);
  default_commands_.forget_page(label);
  default_commands_.emit_application_event(commands::WINDOW_DESTROYED_EVENT,
                                           nlohmann::json{{"label", label}});
  (void)backend_->post([released = std::shared_ptr<NativeWindow>(std::move(gone))] {});
  if (windows_.empty()) {
    every_window_closed_ = true;
    if (on_event_) {
      on_event_(AppHandle(this), RunEvent::exit_requested);
    }
    backend_->quit();
  }
}

// Unknown and ungranted commands get the same refusal, so a page learns nothing of what exists.
Result<std::string> Core::handle_page_call(const std::string& label, const PageCall& call) {
  const auto* command = page_commands_.find(call.command);
  if (command == nullptr || !is_page_call_allowed(config_.permissions, config_.frontend_location,
                                                  call.command, label, call.origin)) {
    return refused_call(call.command);
  }
  return commands::run_page_command(
      *command, PageCaller{.app = AppHandle(this), .label = label, .document = call.document},
      call.args_json);
}

}  // namespace veskaro::shell::detail
