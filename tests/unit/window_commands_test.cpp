// The window and web-view page commands, called the way a page calls them: through the core,
// the shipped permission set and a fake backend whose windows and monitors the test arranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/argument_limits.hpp"
#include "commands/window_commands.hpp"
#include "config/identity.hpp"
#include "config/shell_configuration.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace {

using namespace veskaro::shell;
using nlohmann::json;
using veskaro::fakes::FakeShell;
using veskaro::fakes::FakeWindow;
namespace c = veskaro::shell::commands;

constexpr const char* OWN_ORIGIN = "https://veskaro.ru";

// LEFT and RIGHT sit side by side: RIGHT starts at x 1920, where LEFT ends, and covers x
// 1920..4479 and y 0..1439. Because RIGHT is taller, points with x below 1920 and y from 1080 to
// 1439 lie on neither monitor. LEFT is the only primary.
const Monitor LEFT{
    .position = {0, 0}, .size = {1920, 1080}, .scale_factor = 1.0, .primary = true, .name = "left"};
const Monitor RIGHT{.position = {1920, 0},
                    .size = {2560, 1440},
                    .scale_factor = 2.0,
                    .primary = false,
                    .name = "right"};

// Null becomes "(none)", so the case tables can compare names as strings, including the no-monitor
// result.
std::string name_of(const Monitor* monitor) {
  return monitor == nullptr ? "(none)" : monitor->name;
}

// The expected names treat a monitor as a half-open range: its position is inside and position
// plus size is outside. So 1919 is on LEFT, 1920 on RIGHT, and 4480 (1920 + 2560) on neither; the
// int32 extremes must match nothing.
TEST(MonitorRules, TheMonitorHoldingAPoint) {
  const std::vector<Monitor> monitors = {LEFT, RIGHT};
  constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
  const struct {
    PhysicalPosition point;
    const char* monitor;
  } cases[] = {
      {{0, 0}, "left"},        {{1919, 1079}, "left"},
      {{1920, 0}, "right"},  // the shared edge belongs to the monitor it starts
      {{1920, 1080}, "right"}, {{4479, 1439}, "right"},
      {{4480, 0}, "(none)"},   {{100, 1080}, "(none)"},  // below the shorter monitor
      {{-1, 0}, "(none)"},     {{MIN, MIN}, "(none)"},
      {{MAX, MAX}, "(none)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(c::monitor_containing(monitors, c.point)), c.monitor)
        << c.point.x << "," << c.point.y;
  }
  // An empty monitor list yields null, not a default monitor.
  EXPECT_EQ(c::monitor_containing({}, {0, 0}), nullptr);
}

// The expected results follow an order. A window whose centre is on a monitor gets that monitor.
// If the centre is on none, the monitor with the larger overlap wins; with no overlap, the
// primary; with no primary, none. In the third case the centre (1500, 1200) is off both monitors;
// the overlap with LEFT is 920 × 80 = 73600 and with RIGHT 80 × 400 = 32000, so LEFT wins.
TEST(MonitorRules, TheMonitorAWindowIsOn) {
  constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
  constexpr auto MAX_SIZE = std::numeric_limits<std::uint32_t>::max();
  // A copy of LEFT without the primary flag, so the "no primary" case has no fallback monitor.
  Monitor secondary_left = LEFT;
  secondary_left.primary = false;
  const struct {
    const char* name;
    std::vector<Monitor> monitors;
    PhysicalPosition position;
    PhysicalSize size;
    const char* monitor;
  } cases[] = {
      {"centre on the left", {LEFT, RIGHT}, {100, 100}, {800, 600}, "left"},
      {"centre on the right though most of it is left",
       {LEFT, RIGHT},
       {1000, 100},
       {1900, 600},
       "right"},
      {"centre below the left monitor: the larger overlap wins",
       {LEFT, RIGHT},
       {1000, 1000},
       {1000, 400},
       "left"},
      {"centre below the left monitor, more of it on the right",
       {LEFT, RIGHT},
       {1800, 1000},
       {400, 400},
       "right"},
      {"off every monitor: the primary", {RIGHT, LEFT}, {-5000, -5000}, {100, 100}, "left"},
      {"off every monitor, no primary", {secondary_left, RIGHT}, {-5000, 0}, {100, 100}, "(none)"},
      {"no monitors", {}, {0, 0}, {100, 100}, "(none)"},
      {"no size: its position", {LEFT, RIGHT}, {1920, 10}, {0, 0}, "right"},
      {"as large as can be: centre (-1, -1), the larger monitor wins",
       {LEFT, RIGHT},
       {MIN, MIN},
       {MAX_SIZE, MAX_SIZE},
       "right"},
  };
  // In the "primary" case RIGHT is listed first, so the expected LEFT comes from the flag, not
  // from list order. In the last case the window runs from INT32_MIN to INT32_MIN + UINT32_MAX =
  // INT32_MAX, so it covers both monitors; RIGHT's 2560 × 1440 area is larger than LEFT's 1920 ×
  // 1080.
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(c::monitor_of_window(c.monitors, c.position, c.size)), c.monitor) << c.name;
  }
}

// The shipped configuration (permission set and front-end location) over a fake backend with
// two monitors and two windows: "main", the caller's, and "other".
class WindowCommands : public ::testing::Test {
 protected:
  // The cursor at (-3, 1500) is on no monitor, and the cursor read must still return it unchanged.
  // The main window gets (2000, 100) and 1280 × 840, so its centre (2640, 520) is on RIGHT. Its
  // flags are set away from their defaults so each read can be told apart from an unset value.
  // "other" sits on LEFT and is not resizable.
  WindowCommands() : shell(veskaro::make_shell_configuration().value()) {
    shell.backend->monitor_list = {LEFT, RIGHT};
    shell.backend->cursor = {-3, 1500};
    const auto site = *url::parse("https://veskaro.ru/");
    // Both windows load the same site; the tests tell them apart only by label and by the state
    // set below.
    EXPECT_TRUE(
        WindowBuilder(shell.app(), "main", site).title(std::string(veskaro::PRODUCT_NAME)).build());
    EXPECT_TRUE(WindowBuilder(shell.app(), "other", site).title("Other").build());
    // main and other point into the backend that shell owns, so they stay valid for the fixture's
    // lifetime.
    main = shell.backend->window("main");
    other = shell.backend->window("other");
    main->position = {2000, 100};
    main->size = {1280, 840};
    main->scale = 2.0;
    main->focused = true;
    main->minimized = true;
    main->fullscreen = true;
    main->decorated = false;
    other->position = {10, 20};
    other->size = {640, 480};
    other->settings.resizable = false;
  }

  // Every call is made as a page of OWN_ORIGIN in the main window. The default "null" means no
  // arguments.
  Result<std::string> call(const std::string& command, const std::string& args = "null") {
    return main->page_calls(OWN_ORIGIN, command, args);
  }

  // On failure the error is recorded and the string "(failed)" is returned instead of parsing an
  // error. The comparison then fails rather than throwing.
  json value(const std::string& command, const std::string& args = "null") {
    const auto result = call(command, args);
    EXPECT_TRUE(result.ok()) << command << " " << args << ": " << result.error().message;
    return result.ok() ? json::parse(*result) : json("(failed)");
  }

  FakeShell shell;
  FakeWindow* main = nullptr;
  FakeWindow* other = nullptr;
};

TEST_F(WindowCommands, EachReadGivesItsValueInItsShape) {
  const json left = {{"name", "left"},
                     {"position", {{"x", 0}, {"y", 0}}},
                     {"size", {{"width", 1920}, {"height", 1080}}},
                     {"scale_factor", 1.0}};
  const json right = {{"name", "right"},
                      {"position", {{"x", 1920}, {"y", 0}}},
                      {"size", {{"width", 2560}, {"height", 1440}}},
                      {"scale_factor", 2.0}};
  // One size and one position serve both the inner and the outer reads, so the expected inner and
  // outer values are identical.
  const json size = {{"width", 1280}, {"height", 840}};
  const json position = {{"x", 2000}, {"y", 100}};
  const struct {
    const char* command;
    const char* args;
    json expected;
  } cases[] = {
      {"window:list", "null", {"main", "other"}},
      {"webview:list", "{}", {"main", "other"}},
      {"window:title", "null", veskaro::PRODUCT_NAME},
      {"window:theme", "null", "dark"},
      {"window:scale_factor", "null", 2.0},
      {"window:inner_position", "null", position},
      {"window:outer_position", "null", position},
      {"window:inner_size", "null", size},
      {"window:outer_size", "null", size},
      {"window:cursor_position", "null", {{"x", -3}, {"y", 1500}}},
      // Its centre, (2640, 520), is on the right monitor.
      {"window:current_monitor", "null", right},
      {"window:primary_monitor", "null", left},
      {"window:available_monitors", "null", {left, right}},
      {"window:monitor_from_point", R"({"x":1920,"y":0})", right},
      {"window:monitor_from_point", R"({"x":-1,"y":0,"label":"main"})", nullptr},
      {"window:activity_name", "null", nullptr},
      {"window:scene_identifier", "null", nullptr},
      {"window:is_focused", "null", true},
      {"window:is_visible", "null", true},
      {"window:is_enabled", "null", true},
      {"window:is_maximized", "null", false},
      {"window:is_minimized", "null", true},
      {"window:is_fullscreen", "null", true},
      {"window:is_decorated", "null", false},
      {"window:is_resizable", "null", true},
      {"window:is_closable", "null", true},
      {"window:is_maximizable", "null", true},
      {"window:is_minimizable", "null", true},
      {"window:is_always_on_top", "null", false},
      // The web view fills the client area.
      {"webview:position", "null", {{"x", 0}, {"y", 0}}},
      {"webview:size", "null", size},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value(c.command, c.args), c.expected) << c.command << " " << c.args;
  }
  // After every read the command log must hold only "show", so no read may record a window
  // command.
  EXPECT_EQ(main->commands, std::vector<std::string>{"show"}) << "reading changes nothing";
}

// Without a label the toggle acts on the calling window. Naming "main" reaches the same window, so
// two toggles return it to not maximized.
TEST_F(WindowCommands, TheTogglesActOnTheAddressedWindow) {
  EXPECT_EQ(value("window:internal_toggle_maximize"), nullptr);
  EXPECT_TRUE(main->maximized);
  EXPECT_EQ(value("window:internal_toggle_maximize", R"({"label":"main"})"), nullptr);
  EXPECT_FALSE(main->maximized);

  // "other" cannot be maximized, so the toggle leaves it alone.
  EXPECT_EQ(value("window:internal_toggle_maximize", R"({"label":"other"})"), nullptr);
  EXPECT_FALSE(other->maximized);

  // The devtools toggle flips only the window it addresses: toggling main leaves other closed
  // until other is named.
  EXPECT_EQ(value("webview:toggle_devtools"), nullptr);
  EXPECT_TRUE(main->devtools_open);
  EXPECT_FALSE(other->devtools_open);
  EXPECT_EQ(value("webview:toggle_devtools", R"({"label":"other"})"), nullptr);
  EXPECT_TRUE(other->devtools_open);
}

// For "other", current_monitor uses its centre (330, 260), which is on LEFT. A null label counts
// as no label, so it reads the caller's own window.
TEST_F(WindowCommands, ALabelAddressesAnotherWindowAndAnUnknownOneIsNotFound) {
  EXPECT_EQ(value("window:title", R"({"label":"other"})"), "Other");
  EXPECT_EQ(value("window:inner_size", R"({"label":"other"})"),
            (json{{"width", 640}, {"height", 480}}));
  EXPECT_EQ(value("window:current_monitor", R"({"label":"other"})")["name"], "left");
  EXPECT_EQ(value("webview:size", R"({"label":"other"})"), (json{{"width", 640}, {"height", 480}}));
  EXPECT_EQ(value("window:is_resizable", R"({"label":"other"})"), false);
  EXPECT_EQ(value("window:title", R"({"label":null})"), veskaro::PRODUCT_NAME) << "null is own";

  // An unknown label gives not_found with a message naming it. This holds even for
  // cursor_position, whose value does not depend on the window.
  for (const char* command : {"window:title", "window:current_monitor", "webview:position",
                              "window:internal_toggle_maximize", "window:cursor_position"}) {
    const auto result = call(command, R"({"label":"nope"})");
    ASSERT_FALSE(result) << command;
    EXPECT_EQ(result.error().kind, ErrorKind::not_found) << command;
    EXPECT_EQ(result.error().message, "no window labelled 'nope'") << command;
  }
}

// Each message names the offending member. Misspelt members such as "lable" are refused, not
// ignored, and a command that takes no label refuses one. Coordinates must be whole int32 values,
// so 1.5 and 2147483648 (INT32_MAX + 1) are refused.
TEST_F(WindowCommands, BadArgumentsAreRefusedWithTheMemberNamed) {
  const struct {
    const char* command;
    const char* args;
    const char* message;
  } cases[] = {
      {"window:title", R"({"label":1})", "argument 'label': expected a string, got number"},
      {"window:title", R"({"lable":"main"})", "argument 'lable': not taken by this command"},
      {"window:title", "[]", "arguments: expected an object with named members, got array"},
      {"window:list", R"({"label":"main"})", "argument 'label': not taken by this command"},
      {"window:monitor_from_point", R"({"x":1})", "argument 'y': missing"},
      {"window:monitor_from_point", R"({"x":"1","y":2})",
       "argument 'x': expected an integer, got string"},
      {"window:monitor_from_point", R"({"x":1.5,"y":2})",
       "argument 'x': expected an integer from -2147483648 to 2147483647"},
      {"window:monitor_from_point", R"({"x":1,"y":2147483648})",
       "argument 'y': expected an integer from -2147483648 to 2147483647"},
      {"window:monitor_from_point", R"({"x":1,"y":2,"z":3})",
       "argument 'z': not taken by this command"},
  };
  for (const auto& c : cases) {
    const auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command << " " << c.args;
    EXPECT_EQ(result.error().kind, ErrorKind::invalid_argument) << c.command << " " << c.args;
    EXPECT_EQ(result.error().message, c.message) << c.command << " " << c.args;
  }
  // A label one byte over MAX_LABEL_BYTES gives invalid_argument rather than not_found, so its
  // length is judged before any window is looked up.
  const std::string long_label = R"({"label":")" + std::string(c::MAX_LABEL_BYTES + 1, 'a') + "\"}";
  EXPECT_EQ(call("window:title", long_label).error().kind, ErrorKind::invalid_argument);
}

// Whatever a page sends to any of these commands, the answer is a value or a clean error.
TEST_F(WindowCommands, NoInputCrashesAnyCommand) {
  // The inputs are broken JSON, bare scalars, labels of the wrong type, null coordinates, a number
  // beyond double range (1e400), one below INT32_MIN, and a label with an embedded NUL character.
  const std::string inputs[] = {
      "{",
      "7",
      "\"x\"",
      R"({"label":[]})",
      R"({"label":{}})",
      R"({"x":null,"y":null})",
      R"({"x":1e400,"y":0})",
      R"({"x":-2147483649,"y":0})",
      "{\"label\":\"a\\u0000b\"}",
  };
  // Every registered command gets every input. Success is allowed, but any failure may only be
  // invalid_argument or not_found.
  for (const auto& command : c::window_commands()) {
    for (const auto& input : inputs) {
      const auto result = call(std::string(command.name), input);
      if (!result.ok()) {
        EXPECT_TRUE(result.error().kind == ErrorKind::invalid_argument ||
                    result.error().kind == ErrorKind::not_found)
            << command.name << " " << input;
      }
    }
  }
  // None of these inputs may end up working the maximize toggle.
  EXPECT_FALSE(main->maximized);
}

// These commands are outside the shipped permission set and are refused as not_allowed with a
// fixed message. The checks after the loop confirm the window kept its size and still exists, no
// command was logged beyond "show", and no address reached the system opener.
TEST_F(WindowCommands, WhatActsOnTheWindowOrTheSystemIsStillRefused) {
  const struct {
    const char* command;
    const char* args;
  } cases[] = {
      {"window:set_size", R"({"size":{"width":10,"height":10}})"},
      {"window:close", "null"},
      {"opener:open_url", R"({"url":"https://outside.example/"})"},
      {"window_state:save", "null"},
  };
  for (const auto& c : cases) {
    const auto result = call(c.command, c.args);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().kind, ErrorKind::not_allowed) << c.command;
    EXPECT_EQ(result.error().message, std::string("command ") + c.command + " not allowed");
  }
  EXPECT_EQ(main->commands, std::vector<std::string>{"show"});
  EXPECT_EQ(main->size, (PhysicalSize{1280, 840}));
  EXPECT_NE(shell.app().get_window("main"), std::nullopt);
  EXPECT_TRUE(shell.backend->opened_urls.empty());
}

// The origin must match exactly: a subdomain, plain http, another port, another host and the
// opaque "null" origin are all refused. The site's own origin is refused too when the call comes
// from "other". Both a read and the toggle are tried, and neither window may end up maximized.
TEST_F(WindowCommands, OnlyTheSitesOwnPagesInTheMainWindowMayRead) {
  const struct {
    FakeWindow* window;
    const char* origin;
  } refused[] = {
      {main, "https://www.veskaro.ru"},
      {main, "http://veskaro.ru"},
      {main, "https://veskaro.ru:8443"},
      {main, "https://id.vk.com"},
      {main, "null"},
      {other, OWN_ORIGIN},
  };
  for (const auto& c : refused) {
    for (const char* command : {"window:title", "window:internal_toggle_maximize"}) {
      const auto result = c.window->page_calls(c.origin, command);
      ASSERT_FALSE(result) << c.origin << " " << command;
      EXPECT_EQ(result.error().message, std::string("command ") + command + " not allowed");
    }
  }
  EXPECT_FALSE(main->maximized);
  EXPECT_FALSE(other->maximized);
}

}  // namespace
