// The shell's core through an in-memory backend: how extensions start, how windows are built,
// addressed and closed, and how page calls are routed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/arguments.hpp"
#include "commands/command_table.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace {

using namespace veskaro::shell;
using veskaro::fakes::FakeShell;

// The parse result is dereferenced unchecked, so the literal must parse. The function-local static
// is built once and shared by every test in this file.
const url::Url& site() {
  static const url::Url url = *url::parse("https://veskaro.ru/");
  return url;
}

// Records its life into a shared log and starts up as told.
class LoggingExtension final : public Extension {
 public:
  // command_name is declared before name_, so it is initialised first and reads name before name_
  // moves it out. Swapping the two declarations would make command_name read a moved-from string.
  LoggingExtension(std::string name, std::vector<std::string>& log, Result<Startup> outcome)
      : command_name(name + ":echo"),
        name_(std::move(name)),
        log_(log),
        outcome_(std::move(outcome)) {}
  [[nodiscard]] std::string_view name() const override { return name_; }
  // Each call is logged, and the preset outcome is returned as given: proceed, end_process or an
  // error. This lets each test choose where start-up stops.
  Result<Startup> initialise(AppHandle) override {
    log_.push_back(name_ + ":init");
    return outcome_;
  }
  // Logs whether the window is already visible when extensions are told of it. A failed is_visible
  // read counts as hidden. The builds test expects "hidden", which shows extensions hear before
  // the window is shown.
  void on_window_created(const Window& window) override {
    auto visible = window.is_visible();
    log_.push_back(name_ + ":created " + window.label() +
                   (visible && *visible ? " shown" : " hidden"));
  }
  // Only close requests are logged; other window events pass silently so logs compare exactly.
  void on_window_event(const Window& window, const WindowEvent& event) override {
    if (std::holds_alternative<WindowCloseRequested>(event)) {
      log_.push_back(name_ + ":close-requested " + window.label());
    }
  }
  void on_exit(AppHandle) override { log_.push_back(name_ + ":exit"); }
  // "<name>:echo" answers its one member "a" as it came; the name can be set to clash.
  [[nodiscard]] std::vector<PageCommand> page_commands() const override {
    // allow_only refuses any member other than "a", then a's value is returned unchanged. So
    // {"a":[1,"x"]} answers [1,"x"], and {"a":1,"b":2} fails on b.
    return {{command_name,
             [](const PageCaller&, const commands::Arguments& args) -> Result<nlohmann::json> {
               if (auto only = args.allow_only({"a"}); !only) {
                 return only.error();
               }
               return args.optional_value("a");
             }}};
  }
  // Public so a test can rename the command after construction, making it clash before the core
  // reads page_commands.
  std::string command_name;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  Result<Startup> outcome_;
};

// Extensions are named ext1, ext2 and so on in outcome order, all logging into one vector. The log
// therefore shows which ones started and in what order.
std::vector<std::unique_ptr<Extension>> extensions(std::vector<std::string>& log,
                                                   std::vector<Result<Startup>> outcomes) {
  std::vector<std::unique_ptr<Extension>> list;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    list.push_back(std::make_unique<LoggingExtension>("ext" + std::to_string(i + 1), log,
                                                      std::move(outcomes[i])));
  }
  return list;
}

// initialise_extensions calls extensions in list order and stops at the first end_process without
// calling the rest. The Result is ok in every row; only its value differs.
TEST(Core, InitialisesExtensionsInOrderUntilOneEndsStartUp) {
  const struct {
    const char* name;
    std::vector<Result<Startup>> outcomes;
    std::vector<std::string> initialised;
    bool proceeds;
  } cases[] = {
      {"all proceed",
       {Startup::proceed, Startup::proceed, Startup::proceed},
       {"ext1:init", "ext2:init", "ext3:init"},
       true},
      {"the first ends start-up", {Startup::end_process, Startup::proceed}, {"ext1:init"}, false},
      {"the second ends start-up",
       {Startup::proceed, Startup::end_process, Startup::proceed},
       {"ext1:init", "ext2:init"},
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    FakeShell shell({}, extensions(log, c.outcomes));
    const auto started = shell.core->initialise_extensions();
    ASSERT_TRUE(started) << c.name;
    EXPECT_EQ(*started == Startup::proceed, c.proceeds) << c.name;
    EXPECT_EQ(log, c.initialised) << c.name;
  }
}

// An extension's error keeps its kind, and its message is prefixed with the extension's name and
// ": ", giving "ext2: no lock". ext3 is never initialised.
TEST(Core, AFailingExtensionStopsStartUpWithItsNameAndKind) {
  std::vector<std::string> log;
  FakeShell shell({}, extensions(log, {Startup::proceed, Error{ErrorKind::platform, "no lock"},
                                       Startup::proceed}));
  const auto started = shell.core->initialise_extensions();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, ErrorKind::platform);
  EXPECT_EQ(started.error().message, "ext2: no lock");
  EXPECT_EQ(log, (std::vector<std::string>{"ext1:init", "ext2:init"}));
}

// Both a shell command name and one an earlier extension registered count as taken. The error
// names the later extension, and the log holds only ext1:init, so the clash is caught before
// ext2's initialise runs.
TEST(Core, AnExtensionBringingACommandNameAlreadyTakenStopsStartUp) {
  for (const char* taken : {"window:title", "ext1:echo"}) {
    std::vector<std::string> log;
    auto list = extensions(log, {Startup::proceed, Startup::proceed});
    static_cast<LoggingExtension&>(*list[1]).command_name = taken;
    FakeShell shell({}, std::move(list));
    const auto started = shell.core->initialise_extensions();
    ASSERT_FALSE(started) << taken;
    EXPECT_EQ(started.error().message,
              std::string("ext2: page command '") + taken + "' is defined twice");
    EXPECT_EQ(log, std::vector<std::string>{"ext1:init"}) << "ext2 never starts";
  }
}

// A second build with an existing label fails with invalid_argument before reaching the backend,
// which still counts one created window.
TEST(Core, BuildsWindowsOnceEachLabelAndTellsExtensionsBeforeShowing) {
  std::vector<std::string> log;
  FakeShell shell({}, extensions(log, {Startup::proceed}));
  auto app = shell.app();

  auto first = WindowBuilder(app, "main", site()).title("Veskaro").build();
  ASSERT_TRUE(first);
  EXPECT_EQ(log.back(), "ext1:created main hidden");
  EXPECT_TRUE(*first->is_visible());

  auto second = WindowBuilder(app, "main", site()).build();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::invalid_argument);
  EXPECT_EQ(second.error().message, "a window labelled 'main' already exists");
  EXPECT_EQ(shell.backend->created.size(), 1U);
}

// With main_thread false in the fake backend, build refuses with not_allowed instead of queueing
// the window.
TEST(Core, WindowsAreBuiltOnlyOnTheEventLoopThread) {
  FakeShell shell;
  shell.backend->main_thread = false;
  auto built = WindowBuilder(shell.app(), "main", site()).build();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, ErrorKind::not_allowed);
}

// Setters are ASSERTed so a refused write stops the test before the reads that depend on it.
// navigate passes the URL's normalised form: the upper-case scheme and host come out lower-case,
// and the space as %20.
TEST(Core, WindowHandlesCommandAndReadTheirWindow) {
  FakeShell shell;
  auto window = WindowBuilder(shell.app(), "main", site()).title("Veskaro").build();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_inner_size({1600, 1050}));
  ASSERT_TRUE(window->set_outer_position({-20, 40}));
  ASSERT_TRUE(window->maximize());
  ASSERT_TRUE(window->set_decorations(false));
  ASSERT_TRUE(window->navigate(*url::parse("HTTPS://VESKARO.RU/a b")));

  EXPECT_EQ(*window->inner_size(), (PhysicalSize{1600, 1050}));
  EXPECT_EQ(*window->outer_position(), (PhysicalPosition{-20, 40}));
  EXPECT_TRUE(*window->is_maximized());
  EXPECT_FALSE(*window->is_decorated());
  // The web view gets the URL's serialised text.
  EXPECT_EQ(shell.backend->window("main")->navigations,
            (std::vector<std::string>{"https://veskaro.ru/a%20b"}));
}

TEST(Core, AHandleToAClosedWindowReportsItGone) {
  FakeShell shell;
  auto window = WindowBuilder(shell.app(), "main", site()).build();
  ASSERT_TRUE(window);
  // The copied handle outlives its window, and every call through it must then report not_found.
  const Window kept = *window;
  shell.backend->window("main")->user_closes();
  // drain runs the queued close so the core has removed the window before the checks below.
  shell.backend->drain();

  EXPECT_FALSE(shell.app().get_window("main").has_value());
  const auto shown = kept.show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().kind, ErrorKind::not_found);
  const auto size = kept.inner_size();
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().kind, ErrorKind::not_found);
}

// From another thread, a command is queued and reports success, so the window is not maximized
// until drain runs on the loop thread. A read cannot be queued and fails at once with not_allowed.
TEST(Core, CommandsFromOtherThreadsAreQueuedAndReadsRefused) {
  FakeShell shell;
  auto window = WindowBuilder(shell.app(), "main", site()).build();
  ASSERT_TRUE(window);
  shell.backend->main_thread = false;
  ASSERT_TRUE(window->maximize());
  EXPECT_FALSE(shell.backend->window("main")->maximized);
  EXPECT_EQ(window->is_maximized().error().kind, ErrorKind::not_allowed);
  shell.backend->main_thread = true;
  shell.backend->drain();
  EXPECT_TRUE(shell.backend->window("main")->maximized);
}

// A user who closes a slow-starting window gets a normal end, not the fatal set-up line (which
// would end this test's process).
TEST(Core, AWindowClosedWhileItsWebViewIsMadeEndsTheRunNormally) {
  // events collects every RunEvent the loop reports. built records whether the set-up callback's
  // window build succeeded, starting true so a false proves the build ran and failed.
  std::vector<RunEvent> events;
  bool built = true;
  // The set-up callback hands its build error back to run_loop, which must treat this case as an
  // ordinary exit.
  FakeShell shell({}, {}, [&built](AppHandle app) -> Status {
    auto window = WindowBuilder(app, "main", site()).build();
    built = window.ok();
    return window ? success() : Status(window.error());
  });
  shell.backend->windows_close_while_opening = true;
  // The loop must report exit_requested alone, never ready, and ask the backend to quit.
  shell.core->run_loop([&](AppHandle, RunEvent event) { events.push_back(event); });
  EXPECT_FALSE(built);
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::exit_requested}));
  EXPECT_TRUE(shell.backend->quitting);
  EXPECT_EQ(shell.backend->window("main"), nullptr);
}

// Closing one of two windows leaves the app running. Closing the last one requests exit at once,
// with no drain needed, and extensions hear its close request. notify_exit then tells extensions
// and reports exit.
TEST(Core, TheLastWindowClosingEndsTheLoopAndTellsExtensions) {
  std::vector<std::string> log;
  std::vector<RunEvent> events;
  FakeShell shell({}, extensions(log, {Startup::proceed}), [](AppHandle app) -> Status {
    for (const char* label : {"main", "second"}) {
      auto built = WindowBuilder(app, label, site()).build();
      if (!built) {
        return built.error();
      }
    }
    return success();
  });
  shell.core->run_loop([&](AppHandle, RunEvent event) { events.push_back(event); });
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::ready}));

  shell.backend->window("second")->user_closes();
  shell.backend->drain();
  EXPECT_FALSE(shell.backend->quitting);

  shell.backend->window("main")->user_closes();
  EXPECT_TRUE(shell.backend->quitting);
  EXPECT_EQ(events.back(), RunEvent::exit_requested);
  EXPECT_EQ(log.back(), "ext1:close-requested main");

  shell.core->notify_exit();
  EXPECT_EQ(log.back(), "ext1:exit");
  EXPECT_EQ(events.back(), RunEvent::exit);
}

// The one permission set lets only window "main" call only "ext1:echo", and only from the front
// end's origin.
TEST(Core, RoutesPageCallsThroughThePermissionSet) {
  ShellConfiguration configuration;
  configuration.frontend_location = site();
  configuration.permissions = {PermissionSet{.windows = {"main"}, .commands = {"ext1:echo"}}};
  std::vector<std::string> log;
  FakeShell shell(configuration, extensions(log, {Startup::proceed}));
  ASSERT_TRUE(shell.core->initialise_extensions());
  for (const char* label : {"main", "other"}) {
    ASSERT_TRUE(WindowBuilder(shell.app(), label, site()).build());
  }
  auto* main = shell.backend->window("main");
  auto* other = shell.backend->window("other");

  // The origin text has no trailing slash, unlike the configured location, yet it matches.
  // page_calls takes origin, command name and argument text, and returns the answer as JSON text.
  const auto granted = main->page_calls("https://veskaro.ru", "ext1:echo", R"({"a":[1,"x"]})");
  ASSERT_TRUE(granted);
  EXPECT_EQ(*granted, R"([1,"x"])");
  // An extension's command decodes its arguments as strictly as the shell's own.
  const auto extra = main->page_calls("https://veskaro.ru", "ext1:echo", R"({"a":1,"b":2})");
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().kind, ErrorKind::invalid_argument);
  EXPECT_EQ(extra.error().message, "argument 'b': not taken by this command");

  // Each refused row differs from the granted call in one respect: an unknown command, an
  // ungranted command, another origin, the opaque "null" origin, or a window outside the set.
  const struct {
    const char* name;
    veskaro::fakes::FakeWindow* window;
    const char* origin;
    const char* command;
  } refused[] = {
      {"unknown command", main, "https://veskaro.ru", "ext1:nothing"},
      {"known but not granted", main, "https://veskaro.ru", "opener:open_url"},
      {"outside origin", main, "https://outside.example", "ext1:echo"},
      {"opaque origin", main, "null", "ext1:echo"},
      {"other window", other, "https://veskaro.ru", "ext1:echo"},
  };
  for (const auto& c : refused) {
    // No argument text is passed; the refusal comes before any argument decoding.
    const auto result = c.window->page_calls(c.origin, c.command);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, ErrorKind::not_allowed) << c.name;
    // One wording for every refusal: a page learns nothing about what exists.
    EXPECT_EQ(result.error().message, std::string("command ") + c.command + " not allowed")
        << c.name;
  }
}

}  // namespace
