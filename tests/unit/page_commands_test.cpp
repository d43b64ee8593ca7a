#include <gtest/gtest.h>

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

}  // namespace
