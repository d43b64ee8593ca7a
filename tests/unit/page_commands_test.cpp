#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "commands/catalogue.hpp"
#include "config/page_permission_set.hpp"
#include "config/shell_configuration.hpp"
#include "veskaro/shell/page_commands.hpp"

namespace {

using veskaro::shell::is_page_call_allowed;
using veskaro::shell::PermissionSet;

TEST(PageCallPermission, GrantsListedCommandsToTheFrontEndOriginInListedWindowsOnly) {
  const auto frontend = *url::parse("https://veskaro.ru");
  const std::vector<PermissionSet> sets = {{.windows = {"main"}, .commands = {"window:title"}}};
  const struct {
    const char* command;
    const char* window;
    const char* origin;
    bool allowed;
  } cases[] = {
      {"window:title", "main", "https://veskaro.ru", true},
      {"window:title", "main", "https://veskaro.ru:443", true},  // default port is no port
      {"window:title", "main", "HTTPS://VESKARO.RU", true},
      {"window:close", "main", "https://veskaro.ru", false},  // not granted
      {"", "main", "https://veskaro.ru", false},
      {"window:title", "other", "https://veskaro.ru", false},  // another window
      {"window:title", "mai", "https://veskaro.ru", false},    // labels match exactly
      {"window:title", "main", "http://veskaro.ru", false},    // plain http
      {"window:title", "main", "https://veskaro.ru:8443", false},
      {"window:title", "main", "https://www.veskaro.ru", false},
      {"window:title", "main", "https://id.vk.com", false},
      {"window:title", "main", "null", false},  // sandboxed or opaque frames
      {"window:title", "main", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_page_call_allowed(sets, frontend, c.command, c.window, c.origin), c.allowed)
        << c.command << " " << c.window << " " << c.origin;
  }
}

TEST(PageCallPermission, AnEmptyTableGrantsNothing) {
  const auto frontend = *url::parse("https://veskaro.ru");
  EXPECT_FALSE(is_page_call_allowed({}, frontend, "opener:open_url", "main", "https://veskaro.ru"));
}

TEST(PagePermissionSet, IsTheConfigurationsOnlySetForTheMainWindow) {
  const auto config = veskaro::make_shell_configuration();
  ASSERT_TRUE(config.ok());
  ASSERT_EQ(config->permissions.size(), 1U);
  const auto& set = config->permissions.front();
  EXPECT_EQ(set.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(set.commands, veskaro::PAGE_PERMISSION_SET().commands);
  // One grant per command.
  EXPECT_EQ(std::set<std::string>(set.commands.begin(), set.commands.end()).size(), 53U);
}

TEST(PagePermissionSet, GrantsReadingAndEventsButNothingThatActs) {
  namespace c = veskaro::shell::commands;
  using G = c::CommandGroup;
  std::map<G, int> granted;
  for (const auto& entry : c::command_catalogue()) {
    const auto& commands = veskaro::PAGE_PERMISSION_SET().commands;
    if (std::ranges::find(commands, entry.name) != commands.end()) {
      ++granted[entry.group];
    }
  }
  EXPECT_EQ(granted, (std::map<G, int>{{G::application, 8},
                                       {G::events, 4},
                                       {G::paths, 8},
                                       {G::resources, 1},
                                       {G::webviews, 4},
                                       {G::windows, 28}}));
}

// The decision for the shipped set, over every combination: the command must be granted, the
// page one of the site's own, and its window the main one.
TEST(PagePermissionSet, DecisionTable) {
  const auto config = veskaro::make_shell_configuration();
  ASSERT_TRUE(config.ok());
  const auto& sets = config->permissions;
  const auto& frontend = config->frontend_location;
  const struct {
    const char* origin;
    bool own;
  } origins[] = {
      {"https://veskaro.ru", true},
      {"https://veskaro.ru:443", true},
      {"https://VESKARO.ru", true},
      {"https://www.veskaro.ru", false},
      {"http://veskaro.ru", false},
      {"https://veskaro.ru:8443", false},
      {"https://oauth.yandex.ru", false},
      {"https://id.vk.com", false},
      {"https://appleid.apple.com", false},
      {"null", false},  // sandboxed and opaque frames
      {"", false},
      {"veskaro.ru", false},
      {"https://veskaro.ru.evil.example", false},
      {"https://evil.example/https://veskaro.ru", false},
      {"file:///home/u/index.html", false},
      {"\x01\xff garbage", false},
  };
  const struct {
    const char* command;
    bool granted;
  } commands[] = {
      {"window:title", true},       {"app:name", true},
      {"path:join", true},          {"event:emit", true},
      {"resources:close", true},    {"webview:size", true},
      {"window:set_size", false},   {"window:set_position", false},
      {"window:minimize", false},   {"window:close", false},
      {"opener:open_url", false},   {"opener:open_path", false},
      {"window_state:save", false}, {"window_state:restore", false},
      {"webview:navigate", false},  {"app:hide", false},
      {"image:new", false},         {"WINDOW:TITLE", false},
      {"window:title ", false},     {"", false},
  };
  const struct {
    const char* label;
    bool main;
  } labels[] = {{"main", true}, {"Main", false}, {"main2", false}, {"", false}, {"side", false}};
  for (const auto& origin : origins) {
    for (const auto& command : commands) {
      for (const auto& label : labels) {
        EXPECT_EQ(is_page_call_allowed(sets, frontend, command.command, label.label, origin.origin),
                  command.granted && origin.own && label.main)
            << command.command << " | " << label.label << " | " << origin.origin;
      }
    }
  }
}

}  // namespace
