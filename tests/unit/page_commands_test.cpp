/*
 * Tests the page-call permission rule and the permission set the shell ships with.
 * is_page_call_allowed must allow a call only when one set lists both the command and the calling
 * window's label, and the caller's origin is the front end's own. Every command the shipped set
 * grants must reach a handler in a fake shell. The opener extension's two commands are then called
 * through a built main window: valid arguments reach the fake backend, and no refused call adds to
 * its recorded URLs or paths.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/argument_limits.hpp"
#include "config/page_permission_set.hpp"
#include "config/shell_configuration.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/opener.hpp"
#include "veskaro/shell/page_commands.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace {

using veskaro::shell::ErrorKind;
using veskaro::shell::is_page_call_allowed;
using veskaro::shell::PermissionSet;

TEST(PageCallPermission, GrantsListedCommandsToTheFrontEndOriginInListedWindowsOnly) {
  // Only the command, window label and caller origin change from row to row, so each refused row
  // shows one reason for refusal. The ':443' and upper-case rows pass, so the caller's origin is
  // compared as a normalised origin, not as raw text. A different scheme, port or subdomain still
  // fails.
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
      {"window:title", "main", "null", false},                      // sandboxed or opaque frames
      {"window:title", "main", "veskaro-screen://failure", false},  // the failure screen
      {"window:title", "main", "", false},
  };
  // Each row's three inputs go into the failure message, so a failing row can be found among the
  // others.
  for (const auto& c : cases) {
    EXPECT_EQ(is_page_call_allowed(sets, frontend, c.command, c.window, c.origin), c.allowed)
        << c.command << " " << c.window << " " << c.origin;
  }
}

TEST(PageCallPermission, AnEmptyTableGrantsNothing) {
  const auto frontend = *url::parse("https://veskaro.ru");
  // Even the front end's own origin in the main window is refused when there are no sets: every
  // grant comes from the table.
  EXPECT_FALSE(is_page_call_allowed({}, frontend, "opener:open_url", "main", "https://veskaro.ru"));
}

// The shipped configuration must hold exactly one set. It is scoped to the window labelled main,
// and its commands must equal PAGE_PERMISSION_SET's. Copying them into a std::set catches any
// command listed twice.
TEST(PagePermissionSet, IsTheConfigurationsOnlySetForTheMainWindow) {
  const auto config = veskaro::make_shell_configuration();
  ASSERT_TRUE(config.ok());
  ASSERT_EQ(config->permissions.size(), 1U);
  const auto& set = config->permissions.front();
  EXPECT_EQ(set.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(set.commands, veskaro::PAGE_PERMISSION_SET().commands);
  // One grant per command.
  EXPECT_EQ(std::set<std::string>(set.commands.begin(), set.commands.end()).size(),
            set.commands.size());
}

// A granted command that the shell does not answer would be refused like an unknown one; every
// grant must reach a handler, whatever it then makes of the arguments.
TEST(PagePermissionSet, EveryGrantedCommandIsAnswered) {
  veskaro::fakes::FakeShell shell(veskaro::make_shell_configuration().value());
  // The main window is built at the front end's location, so calls from that origin come from a
  // granted window.
  ASSERT_TRUE(veskaro::shell::WindowBuilder(shell.app(), "main", *url::parse("https://veskaro.ru/"))
                  .build());
  for (const auto& command : veskaro::PAGE_PERMISSION_SET().commands) {
    const auto result = shell.backend->window("main")->page_calls("https://veskaro.ru", command);
    // page_calls gets no arguments here, so a handler may still reject them. Only an error of kind
    // not_allowed counts as an unanswered grant.
    EXPECT_TRUE(result.ok() || result.error().kind != ErrorKind::not_allowed)
        << command << ": " << result.error().message;
  }
}

// The decision for the shipped set, over every combination: the command must be granted, the
// page one of the site's own, and its window the main one.
TEST(PagePermissionSet, DecisionTable) {
  const auto config = veskaro::make_shell_configuration();
  ASSERT_TRUE(config.ok());
  // The expected value is the AND of three separate columns. The loops check 16 origins × 20
  // commands × 5 labels = 1600 calls, and exactly 3 × 6 × 1 = 18 of them must be allowed.
  const auto& sets = config->permissions;
  const auto& frontend = config->frontend_location;
  // The near misses count as foreign: a host without a scheme, a host that only begins with the
  // site's name, the site's URL inside another site's path, a file URL, and bytes that are not a
  // URL at all.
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
  // Command names are compared byte for byte. An upper-case copy or a trailing space is not the
  // granted name, and commands left out of the shipped set stay refused.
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
  // Labels match exactly and case-sensitively, so Main and main2 are refused like any other
  // window.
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

// The opener's commands, granted here to the site's own pages, decode their arguments as
// strictly as the shell's own commands.
TEST(OpenerCommands, TakeTheirOneTextMemberAndNothingElse) {
  namespace shell = veskaro::shell;
  shell::ShellConfiguration configuration;
  configuration.frontend_location = *url::parse("https://veskaro.ru/");
  // This configuration is built by hand and grants only the two opener commands to the main
  // window. That tests the opener's argument decoding apart from the shipped set.
  configuration.permissions = {PermissionSet{
      .windows = {"main"}, .commands = {"opener:open_url", "opener:reveal_item_in_dir"}}};
  std::vector<std::unique_ptr<shell::Extension>> extensions;
  // The UrlOpener extension is handed to the fake shell and initialised before the main window is
  // built.
  extensions.push_back(std::make_unique<shell::UrlOpener>());
  veskaro::fakes::FakeShell fake(configuration, std::move(extensions));
  ASSERT_TRUE(fake.core->initialise_extensions());
  ASSERT_TRUE(shell::WindowBuilder(fake.app(), "main", configuration.frontend_location).build());
  auto* main = fake.backend->window("main");
  // Every call comes from the front end's origin in the granted window, so only argument decoding
  // can refuse it.
  const auto call = [&](const char* command, const std::string& args) {
    return main->page_calls("https://veskaro.ru", command, args);
  };

  // An accepted opener call answers with the JSON text null and records its argument on the fake
  // backend.
  EXPECT_EQ(*call("opener:open_url", R"({"url":"https://outside.example/a"})"), "null");
  EXPECT_EQ(*call("opener:reveal_item_in_dir", R"({"path":"/home/u/a.txt"})"), "null");
  EXPECT_EQ(fake.backend->opened_urls, std::vector<std::string>{"https://outside.example/a"});
  EXPECT_EQ(fake.backend->revealed_paths, std::vector<std::string>{"/home/u/a.txt"});

  constexpr auto DEPTH = veskaro::shell::commands::MAX_ARGUMENTS_DEPTH;
  // deep nests DEPTH empty arrays inside an extra member. With the outer object that makes DEPTH +
  // 1 levels, one past the bound, and the expected message reads 32 levels. The nesting error is
  // reported even though the member more is not taken either, so depth is checked before members.
  const std::string deep =
      R"({"url":"x","more":)" + std::string(DEPTH, '[') + std::string(DEPTH, ']') + "}";
  const struct {
    const char* command;
    std::string args;
    const char* message;
  } refused[] = {
      {"opener:open_url", R"({"url":"https://outside.example/","target":"_self"})",
       "argument 'target': not taken by this command"},
      {"opener:open_url", R"({"url":1})", "argument 'url': expected a string, got number"},
      {"opener:open_url", "null", "argument 'url': missing"},
      {"opener:open_url", R"(["https://outside.example/"])",
       "arguments: expected an object with named members, got array"},
      {"opener:open_url", deep, "arguments: nested deeper than 32 levels"},
      {"opener:reveal_item_in_dir", R"({"url":"/etc"})",
       "argument 'url': not taken by this command"},
      {"opener:reveal_item_in_dir", R"({"path":"/etc","path2":"/"})",
       "argument 'path2': not taken by this command"},
  };
  // Each refusal must be invalid_argument with the exact message, and the message names the
  // offending part. An extra member, a wrong type, a missing member, a body that is not an object
  // and excess nesting each give their own message.
  for (const auto& r : refused) {
    const auto result = call(r.command, r.args);
    ASSERT_FALSE(result.ok()) << r.command << " " << r.args;
    EXPECT_EQ(result.error().kind, ErrorKind::invalid_argument) << r.command << " " << r.args;
    EXPECT_EQ(result.error().message, r.message) << r.command << " " << r.args;
  }
  // Both counts stay at the one entry from the accepted calls above, so no refused call reached
  // the backend.
  EXPECT_EQ(fake.backend->opened_urls.size(), 1U) << "nothing refused reaches the system";
  EXPECT_EQ(fake.backend->revealed_paths.size(), 1U);
}

}  // namespace
