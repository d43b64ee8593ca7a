// The store against a stand-in backend: what it does to a window, and what reaches the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core.hpp"
#include "temp_folder.hpp"
#include "veskaro/shell/window_state.hpp"

namespace {

using namespace veskaro::shell;

// A window that keeps its state in fields, logs the commands it gets, and can be told to
// fail one of them or to report a move at once, as some platforms do.
class FakeWindow final : public detail::NativeWindow {
 public:
  // Each command's log name in call order, also for a command that fails, because command() logs
  // before it checks failing; tests compare the whole sequence.
  std::vector<std::string> log;
  // Matched against the full log name with its arguments, so "size 1100x750" fails only a resize
  // to exactly that size; a failed command leaves the fields unchanged.
  std::string failing;  // the command that fails, by its log name
  // When true, a move or resize command calls the observer inside the command itself, so the store
  // hears its own restore steps while it is still restoring.
  bool reports_moves_at_once = false;
  // Set by FakeBackend::create_window; moved(), resized() and Session::close() report to the store
  // through it.
  detail::WindowObserver observer;
  std::string label;

  // Starting geometry. A window the store does not restore and that is never moved is saved with
  // these values, 1280x840 at 320,120.
  PhysicalSize size{1280, 840};
  PhysicalPosition position{320, 120};
  bool maximized = false;
  bool minimized = false;
  // Starts hidden; only show() makes it visible.
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;

  // Navigation is not logged, so the logs the tests expect hold only window commands.
  Status navigate(const std::string& /*url*/) override { return success(); }
  Status show() override {
    return command("show", [this] { visible = true; });
  }
  Status unminimize() override {
    return command("unminimize", [this] { minimized = false; });
  }
  Status set_focus() override {
    return command("focus", [] {});
  }
  Status maximize() override {
    return command("maximize", [this] { maximized = true; });
  }
  Status set_fullscreen(bool on) override {
    return command(on ? "fullscreen" : "windowed", [this, on] { fullscreen = on; });
  }
  Status set_decorations(bool on) override {
    return command(on ? "decorated" : "undecorated", [this, on] { decorated = on; });
  }
  Status set_outer_position(PhysicalPosition to) override {
    // The log name "move x,y" is what tests compare and what failing must equal, e.g. "move
    // 300,200".
    return command("move " + std::to_string(to.x) + "," + std::to_string(to.y), [this, to] {
      position = to;
      // The event is raised after position is updated, so a handler that reads outer_position()
      // sees the new place.
      if (reports_moves_at_once) {
        observer.on_event(label, WindowMoved{to});
      }
    });
  }
  Status set_inner_size(PhysicalSize to) override {
    return command("size " + std::to_string(to.width) + "x" + std::to_string(to.height),
                   [this, to] {
                     size = to;
                     if (reports_moves_at_once) {
                       observer.on_event(label, WindowResized{to});
                     }
                   });
  }

  [[nodiscard]] std::string title() const override { return {}; }
  [[nodiscard]] PhysicalSize inner_size() const override { return size; }
  [[nodiscard]] PhysicalPosition outer_position() const override { return position; }
  // With a factor of 1.0, physical and logical sizes have the same numbers.
  [[nodiscard]] double scale_factor() const override { return 1.0; }
  [[nodiscard]] bool is_maximized() const override { return maximized; }
  [[nodiscard]] bool is_minimized() const override { return minimized; }
  [[nodiscard]] bool is_visible() const override { return visible; }
  [[nodiscard]] bool is_decorated() const override { return decorated; }
  [[nodiscard]] bool is_fullscreen() const override { return fullscreen; }
  [[nodiscard]] PhysicalPosition inner_position() const override { return position; }
  [[nodiscard]] PhysicalSize outer_size() const override { return size; }
  [[nodiscard]] Theme theme() const override { return Theme::light; }
  [[nodiscard]] bool is_focused() const override { return false; }
  [[nodiscard]] bool is_enabled() const override { return true; }
  [[nodiscard]] bool is_resizable() const override { return true; }
  [[nodiscard]] bool is_closable() const override { return true; }
  [[nodiscard]] bool is_maximizable() const override { return true; }
  [[nodiscard]] bool is_minimizable() const override { return true; }
  [[nodiscard]] bool is_always_on_top() const override { return false; }
  Status toggle_maximize() override { return success(); }
  Status toggle_devtools() override { return success(); }

  // What the backend reports when the user or the window manager changes the window.
  void moved(PhysicalPosition to) {
    // The field is updated before the event, for the same reason as in set_outer_position.
    position = to;
    observer.on_event(label, WindowMoved{to});
  }
  void resized(PhysicalSize to) {
    size = to;
    observer.on_event(label, WindowResized{to});
  }

 private:
  template <class Change>
  Status command(const std::string& name, Change change) {
    log.push_back(name);
    if (name == failing) {
      return Error{ErrorKind::platform, name + " failed"};
    }
    change();
    return success();
  }
};

// Does everything on the calling thread: on_main_thread is true, run calls on_ready at once and
// post runs its task inline, so the store's work is finished when a call returns.
class FakeBackend final : public detail::Backend {
 public:
  std::string config_folder;
  // One 1920x1080 monitor at the origin; every position the tests restore lies on it.
  std::vector<Monitor> monitor_list = {Monitor{.position = {0, 0}, .size = {1920, 1080}}};
  // Not owning: the window itself goes to the Core in the returned unique_ptr, and each
  // create_window overwrites this pointer.
  FakeWindow* next_window = nullptr;  // handed out by the last create_window
  // Given to every new window, before the store sees it.
  std::string failing_command;
  // Copied into each window at creation, like failing_command.
  bool reports_moves_at_once = false;

  Status initialise(const ShellConfiguration& /*configuration*/) override { return success(); }
  [[nodiscard]] bool on_main_thread() const override { return true; }
  Result<std::unique_ptr<detail::NativeWindow>> create_window(
      const WindowSettings& settings, const std::vector<InitializationScript>& /*scripts*/,
      detail::WindowObserver observer, detail::NativeWindow* /*opener*/) override {
    auto window = std::make_unique<FakeWindow>();
    window->observer = std::move(observer);
    window->label = settings.label;
    // Copied when the window is built, so a test must set the backend field before Session::open,
    // and changing it afterwards has no effect on that window.
    window->failing = failing_command;
    window->reports_moves_at_once = reports_moves_at_once;
    next_window = window.get();
    return std::unique_ptr<detail::NativeWindow>(std::move(window));
  }
  Result<std::vector<Monitor>> monitors() override { return monitor_list; }
  Result<PhysicalPosition> cursor_position() override { return PhysicalPosition{}; }
  // Only the config folder is answered; every other folder is not_found.
  Result<std::string> user_folder(UserFolder folder) override {
    if (folder != UserFolder::config) {
      return Error{ErrorKind::not_found, "not a folder of this test"};
    }
    return config_folder;
  }
  void set_activation_token(std::string /*token*/) override {}
  Status open_url(std::string_view /*url*/) override { return success(); }
  Status reveal_item_in_dir(std::string_view /*path*/) override { return success(); }
  void run(std::function<void()> on_ready) override { on_ready(); }
  void quit() override {}
  Status post(std::function<void()> task) override {
    task();
    return success();
  }
};

// Relative to the config folder: a folder named after the Session's identifier, then the file; the
// fixture reads and writes the file at this path.
constexpr const char* STATE_FILE = "ru.veskaro.desktop/.window-state.json";

// One run of an application with the store, against a config folder that outlives it.
class Session {
 public:
  explicit Session(const std::filesystem::path& config_folder, WindowStateSettings settings = {}) {
    auto backend = std::make_unique<FakeBackend>();
    backend->config_folder = config_folder.string();
    // The raw pointers are taken before ownership moves into the Core and stay valid while core_
    // lives.
    backend_ = backend.get();
    auto store = std::make_unique<WindowStateStore>(std::move(settings));
    store_ = store.get();
    std::vector<std::unique_ptr<Extension>> extensions;
    extensions.push_back(std::move(store));
    ShellConfiguration config;
    config.identifier = "ru.veskaro.desktop";
    config.frontend_location = *url::parse("https://veskaro.ru/");
    core_ = std::make_unique<detail::Core>(std::move(config), std::move(backend),
                                           std::move(extensions), nullptr);
    // Runs extension initialisation, the store's included, before any window is opened; failure is
    // reported without stopping the test.
    EXPECT_TRUE(core_->initialise_extensions().ok());
  }

  // Builds the window; the store restores it before the shell shows it.
  FakeWindow& open(const std::string& label) {
    WindowSettings settings;
    settings.label = label;
    settings.url = *url::parse("https://veskaro.ru/");
    auto built = core_->build_window(std::move(settings));
    EXPECT_TRUE(built.ok());
    // The fake built by this call, as create_window recorded it.
    return *backend_->next_window;
  }
  // Close request first, then destruction, in the order a real backend reports them.
  void close(FakeWindow& window) {
    window.observer.on_close_requested(window.label);
    window.observer.on_destroyed(window.label);
  }
  // Called directly, so the file is written before the Session goes out of scope and the test
  // reads it.
  void exit() { store_->on_exit(AppHandle(core_.get())); }

  FakeBackend& backend() { return *backend_; }
  WindowStateStore& store() { return *store_; }

 private:
  std::unique_ptr<detail::Core> core_;
  FakeBackend* backend_ = nullptr;
  WindowStateStore* store_ = nullptr;
};

class WindowStateStoreTest : public ::testing::Test {
 protected:
  // A fresh folder per test, so there is no state file unless the test writes one with put_file.
  void SetUp() override {
    config_ = veskaro::testing_support::make_temp_folder("window-state-store");
    ASSERT_FALSE(config_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(config_); }

  [[nodiscard]] std::filesystem::path state_file() const { return config_ / STATE_FILE; }
  // Read in binary so the comparison with file_text sees every byte, newlines included.
  [[nodiscard]] std::string saved_text() const {
    std::ifstream in(state_file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void put_file(const std::string& text) const {
    // The identifier folder does not exist yet in a fresh config folder.
    std::filesystem::create_directories(state_file().parent_path());
    std::ofstream(state_file(), std::ios::binary) << text;
  }

  std::filesystem::path config_;
};

// The exact text the tests expect from the store: the label indented by two spaces, the members by
// four, in a fixed order, with booleans as true or false. Tests compare whole files, so this must
// match the store's output byte for byte.
std::string record_text(const std::string& label, const SavedWindowState& s) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  return "  \"" + label + "\": {\n    \"width\": " + std::to_string(s.width) +
         ",\n    \"height\": " + std::to_string(s.height) + ",\n    \"x\": " + std::to_string(s.x) +
         ",\n    \"y\": " + std::to_string(s.y) + ",\n    \"prev_x\": " + std::to_string(s.prev_x) +
         ",\n    \"prev_y\": " + std::to_string(s.prev_y) +
         ",\n    \"maximized\": " + flag(s.maximized) + ",\n    \"visible\": " + flag(s.visible) +
         ",\n    \"decorated\": " + flag(s.decorated) +
         ",\n    \"fullscreen\": " + flag(s.fullscreen) + "\n  }";
}

// Records come out in the order given, joined by ",\n", and the closing brace has no newline after
// it; two records give "{\n" + first + ",\n" + second + "\n}".
std::string file_text(const std::vector<std::pair<std::string, SavedWindowState>>& records) {
  std::string text = "{\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    text +=
        record_text(records[i].first, records[i].second) + (i + 1 < records.size() ? ",\n" : "\n");
  }
  return text + "}";
}

// With no file the window is not restored; after the user moves it from 320,120 to 400,200 and
// resizes it, the record holds the new place and size, and prev_x and prev_y hold 320,120, the
// place it left.
TEST_F(WindowStateStoreTest, FirstStartRecordsTheWindowAndWritesOneRecordAtExit) {
  {
    Session session(config_);
    auto& window = session.open("main");
    EXPECT_EQ(window.log, (std::vector<std::string>{"show", "focus", "show"}));
    window.moved({400, 200});
    window.resized({1000, 700});
    session.close(window);
    session.exit();
  }
  EXPECT_EQ(
      saved_text(),
      file_text(
          {{"main",
            SavedWindowState{
                .width = 1000, .height = 700, .x = 400, .y = 200, .prev_x = 320, .prev_y = 120}}}));
}

// A maximized record is restored by setting decorations, moving to prev_x,prev_y (300,200),
// sizing, maximizing and leaving fullscreen, all before the show, and the record comes back
// unchanged even though the maximized window is moved.
TEST_F(WindowStateStoreTest, RestoresAMaximizedWindowAtItsPreMaximizePlaceBeforeItIsShown) {
  const SavedWindowState saved{.width = 1100,
                               .height = 750,
                               .x = 0,
                               .y = 0,
                               .prev_x = 300,
                               .prev_y = 200,
                               .maximized = true};
  put_file(file_text({{"main", saved}}));
  Session session(config_);
  auto& window = session.open("main");
  EXPECT_EQ(window.log,
            (std::vector<std::string>{"decorated", "move 300,200", "size 1100x750", "maximize",
                                      "windowed", "show", "focus", "show"}));
  // The window manager then moves the maximized window twice; the way back stays known.
  window.moved({-1, -1});
  window.moved({0, 0});
  session.close(window);
  session.exit();
  EXPECT_EQ(saved_text(), file_text({{"main", saved}}));
}

// Here the move and resize of the restore reach the store at once; the record must stay as it was
// in the file and not take those reports as user changes.
TEST_F(WindowStateStoreTest, IgnoresTheWindowsOwnReportsWhileRestoring) {
  const SavedWindowState saved{.width = 1100,
                               .height = 750,
                               .x = 0,
                               .y = 0,
                               .prev_x = 300,
                               .prev_y = 200,
                               .maximized = true};
  put_file(file_text({{"main", saved}}));
  Session session(config_);
  // Set before open, since create_window copies it into the window.
  session.backend().reports_moves_at_once = true;
  (void)session.open("main");
  EXPECT_EQ(session.store().saved_state("main"), saved);
}

// The resize fails, so the restore stops there: there is no maximize, windowed or focus, one show
// still follows, the window stays unmaximized and the record is kept.
TEST_F(WindowStateStoreTest, AFailingCommandEndsTheRestoreThere) {
  // prev_x and prev_y are left at their default, so the maximized record moves the window to 0,0
  // and not to 50,60.
  const SavedWindowState saved{.width = 1100, .height = 750, .x = 50, .y = 60, .maximized = true};
  put_file(file_text({{"main", saved}}));
  Session session(config_);
  session.backend().failing_command = "size 1100x750";
  const auto& window = session.open("main");
  EXPECT_EQ(window.log,
            (std::vector<std::string>{"decorated", "move 0,0", "size 1100x750", "show"}));
  EXPECT_FALSE(window.maximized);
  EXPECT_EQ(session.store().saved_state("main"), saved);
}

// A record holding only width counts as no record: the log matches a first start, and at exit the
// record is rewritten from the window's starting geometry. The window is never closed here.
TEST_F(WindowStateStoreTest, AMalformedFileIsAFirstStartAndIsRewrittenAtExit) {
  put_file("{\"main\": {\"width\": 800}}");
  {
    Session session(config_);
    auto& window = session.open("main");
    EXPECT_EQ(window.log, (std::vector<std::string>{"show", "focus", "show"}));
    session.exit();
  }
  EXPECT_EQ(
      saved_text(),
      file_text({{"main", SavedWindowState{.width = 1280, .height = 840, .x = 320, .y = 120}}}));
}

// The labels keep their file order, zeta, main, alpha, and are not sorted; only main changes.
TEST_F(WindowStateStoreTest, KeepsOtherLabelsAndDropsExtraMembers) {
  const SavedWindowState other{.width = 640, .height = 480, .x = -50, .y = 9, .prev_x = 1};
  const SavedWindowState main{.width = 900, .height = 600, .x = 10, .y = 20};
  std::string text = file_text({{"zeta", other}, {"main", main}, {"alpha", other}});
  // The first "fullscreen" in the text is in zeta's record, so the extra member lands there, and
  // zeta still comes out equal to other.
  text.insert(text.find("\"fullscreen\""), "\"note\": [1, {\"a\": 2}],\n    ");
  put_file(text);
  {
    Session session(config_);
    auto& window = session.open("main");
    window.moved({30, 40});
    session.close(window);
    session.exit();
  }
  // Moving from the restored 10,20 to 30,40 makes 10,20 the previous place.
  SavedWindowState moved = main;
  moved.x = 30;
  moved.y = 40;
  moved.prev_x = 10;
  moved.prev_y = 20;
  EXPECT_EQ(saved_text(), file_text({{"zeta", other}, {"main", moved}, {"alpha", other}}));
}

// A label that is not restored gets only the show: there is no restore and, unlike a first start,
// no focus. A label that is not saved is left out of the file at exit, even though it was in it
// before.
TEST_F(WindowStateStoreTest, HonoursLabelsExcludedFromSavingAndRestoring) {
  const SavedWindowState saved{.width = 900, .height = 600, .x = 10, .y = 20};
  put_file(file_text({{"main", saved}, {"scratch", saved}}));
  {
    WindowStateSettings settings;
    settings.labels_not_restored = {"main"};
    settings.labels_not_saved = {"scratch"};
    Session session(config_, settings);
    auto& window = session.open("main");
    EXPECT_EQ(window.log, (std::vector<std::string>{"show"}));
    session.exit();
  }
  EXPECT_EQ(saved_text(),
            file_text({{"main",
                        SavedWindowState{
                            .width = 1280, .height = 840, .x = 320, .y = 120, .visible = true}}}));
}

}  // namespace
