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
  EXPECT_EQ(set.commands, veskaro::PAGE_PERMISSION_SET.commands);
  // One grant per command.
  EXPECT_EQ(std::set<std::string>(set.commands.begin(), set.commands.end()).size(), 53U);
}

TEST(PagePermissionSet, GrantsReadingAndEventsButNothingThatActs) {
  namespace c = veskaro::shell::commands;
  using G = c::CommandGroup;
  std::map<G, int> granted;
  for (const auto& entry : c::command_catalogue()) {
    const auto& commands = veskaro::PAGE_PERMISSION_SET.commands;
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

// The decision for the shipped set: the command first, then the page's origin, then the label.
TEST(PagePermissionSet, DecisionTable) {
  const auto config = veskaro::make_shell_configuration();
  ASSERT_TRUE(config.ok());
  const auto& sets = config->permissions;
  const auto& frontend = config->frontend_location;
  const char* const own[] = {"https://veskaro.ru", "https://veskaro.ru:443", "https://VESKARO.ru"};
  const char* const outside[] = {
      "https://www.veskaro.ru",
      "http://veskaro.ru",
      "https://veskaro.ru:8443",
      "https://oauth.yandex.ru",
      "https://id.vk.com",
      "https://appleid.apple.com",
      "null",
      "",
      "veskaro.ru",
      "https://veskaro.ru.evil.example",
      "https://evil.example/https://veskaro.ru",
      "file:///home/u/index.html",
      "\x01\xff garbage",
  };
  const char* const granted[] = {"window:title", "app:name", "path:join", "event:emit"};
  const char* const refused[] = {"window:set_size",   "window:set_position",
                                 "window:minimize",   "window:close",
                                 "opener:open_url",   "opener:open_path",
                                 "window_state:save", "window_state:restore",
                                 "webview:navigate",  "app:hide",
                                 "image:new",         "WINDOW:TITLE",
                                 "window:title ",     ""};
  for (const char* origin : own) {
    for (const char* command : granted) {
      EXPECT_TRUE(is_page_call_allowed(sets, frontend, command, "main", origin))
          << command << " " << origin;
      EXPECT_FALSE(is_page_call_allowed(sets, frontend, command, "Main", origin));
      EXPECT_FALSE(is_page_call_allowed(sets, frontend, command, "main2", origin));
      EXPECT_FALSE(is_page_call_allowed(sets, frontend, command, "", origin));
    }
    for (const char* command : refused) {
      EXPECT_FALSE(is_page_call_allowed(sets, frontend, command, "main", origin))
          << command << " " << origin;
    }
  }
  for (const char* origin : outside) {
    for (const char* command : granted) {
      EXPECT_FALSE(is_page_call_allowed(sets, frontend, command, "main", origin))
          << command << " " << origin;
    }
  }
}

}  // namespace
