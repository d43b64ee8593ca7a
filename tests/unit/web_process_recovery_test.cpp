// What the program does when its web view's engine process ends: the pure rule, and the core
// running it for a window, with its one line on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "veskaro/shell/window_builder.hpp"
#include "web_process_recovery.hpp"

namespace {

using namespace veskaro::shell;
using detail::WebProcessFailure;
using detail::WebProcessRecovery;
using Clock = detail::RecoveryClock;
using std::chrono::seconds;

// Parsed once on first use and shared by the tests below.
const url::Url& site() {
  static const url::Url url = *url::parse("https://veskaro.ru/");
  return url;
}

TEST(WebProcessRecovery, TheSiteComesBackAtMostOnceInTheSpan) {
  const Clock::time_point now{seconds(1000)};
  const std::optional<Clock::time_point> never;
  // (what ended, when the window last recovered, what it does now)
  const struct {
    const char* name;
    WebProcessFailure failure;
    std::optional<Clock::time_point> last;
    WebProcessRecovery expected;
  } cases[] = {
      {"browser, first", WebProcessFailure::browser, never, WebProcessRecovery::remake_view},
      {"renderer, first", WebProcessFailure::renderer, never, WebProcessRecovery::reload},
      {"helper", WebProcessFailure::other, never, WebProcessRecovery::none},
      {"browser, just after", WebProcessFailure::browser, now - seconds(1),
       WebProcessRecovery::none},
      {"renderer, a moment inside", WebProcessFailure::renderer,
       now - WEB_PROCESS_RECOVERY_SPAN + std::chrono::milliseconds(1), WebProcessRecovery::none},
      {"browser, the span after", WebProcessFailure::browser, now - WEB_PROCESS_RECOVERY_SPAN,
       WebProcessRecovery::remake_view},
      {"renderer, long after", WebProcessFailure::renderer, now - seconds(600),
       WebProcessRecovery::reload},
      {"clock went back", WebProcessFailure::browser, now + seconds(5), WebProcessRecovery::none},
  };
  for (const auto& c : cases) {
    // The cases trace the rule: browser gives a new view, renderer a reload, a helper nothing; a
    // recovery less than WEB_PROCESS_RECOVERY_SPAN ago, even by 1 ms, gives none, exactly the span
    // ago is enough, and a last recovery later than now gives none.
    EXPECT_EQ(detail::recovery_for(c.failure, c.last, now), c.expected) << c.name;
  }
}

TEST(WebProcessRecovery, TheCoreRecoversEachWindowOnItsOwnWithOneLinePerFailure) {
  veskaro::fakes::FakeShell shell;
  for (const char* label : {"main", "other"}) {
    // Both windows are built on the fake backend, so each has its own observer to call.
    ASSERT_TRUE(WindowBuilder(shell.app(), label, site()).build());
  }
  auto& main = shell.backend->window("main")->observer;
  auto& other = shell.backend->window("other")->observer;
  // Capture starts before the failures so all their reports land in the captured text.
  testing::internal::CaptureStderr();
  EXPECT_EQ(main.on_web_process_failed("main", WebProcessFailure::browser),
            WebProcessRecovery::remake_view);
  // The same window, just recovered, gets none, while the other window still gets its reload
  // below.
  EXPECT_EQ(main.on_web_process_failed("main", WebProcessFailure::renderer),
            WebProcessRecovery::none)
      << "the same window, too soon";
  EXPECT_EQ(other.on_web_process_failed("other", WebProcessFailure::renderer),
            WebProcessRecovery::reload);
  // A label naming no window asks for nothing but is still reported.
  EXPECT_EQ(main.on_web_process_failed("gone", WebProcessFailure::browser),
            WebProcessRecovery::none);
  const std::string lines = testing::internal::GetCapturedStderr();
  const std::string prefix(detail::WEB_PROCESS_FAILED_PREFIX);
  std::size_t count = 0;
  for (auto at = lines.find(prefix); at != std::string::npos; at = lines.find(prefix, at + 1)) {
    ++count;
  }
  // Four prefixes and four newlines: each of the four failures, refused and unknown ones included,
  // prints exactly one line.
  EXPECT_EQ(count, 4U) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
}

// Says on standard error when it hears of the exit, so a death test can see the order.
class ExitWitness final : public Extension {
 public:
  [[nodiscard]] std::string_view name() const override { return "exit-witness"; }
  Result<Startup> initialise(AppHandle) override { return Startup::proceed; }
  // Written straight to stderr, where the death test matches it.
  void on_exit(AppHandle) override { std::fputs("exit heard\n", stderr); }
};

TEST(WebProcessRecovery, AWebViewThatCannotBeMadeAgainEndsTheProgramAfterTheExitNotification) {
  EXPECT_EQ(detail::web_view_lost_report("cannot create the web view (0x80070005)"),
            "web view process failed: cannot create the web view (0x80070005); the program ends");
  // The threadsafe style runs the statement in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::vector<std::unique_ptr<Extension>> witness;
        witness.push_back(std::make_unique<ExitWitness>());
        veskaro::fakes::FakeShell shell({}, std::move(witness));
        if (WindowBuilder(shell.app(), "main", site()).build()) {
          // The anchored pattern requires stderr to hold exactly the exit notice and then the
          // report, in that order; the parentheses are escaped for the regex.
          shell.backend->window("main")->observer.on_web_view_lost(
              "main", Error{ErrorKind::unavailable, "cannot create the web view (0x80070005)"});
        }
      },
      "^exit heard\nweb view process failed: cannot create the web view \\(0x80070005\\); the "
      "program ends\n$");
}

TEST(ThemeChanges, ReachThePagesThatListenAsAnApplicationEvent) {
  ShellConfiguration configuration;
  configuration.frontend_location = site();
  // Only app:listen in main is granted, the one command the page needs to subscribe.
  configuration.permissions = {PermissionSet{.windows = {"main"}, .commands = {"app:listen"}}};
  veskaro::fakes::FakeShell shell(configuration);
  ASSERT_TRUE(WindowBuilder(shell.app(), "main", site()).build());
  auto* main = shell.backend->window("main");
  ASSERT_TRUE(
      main->page_calls("https://veskaro.ru", "app:listen", R"({"event":"app:theme-changed"})"));
  // Cleared so that only the message caused by the theme event is counted.
  main->page_messages.clear();
  main->observer.on_event("main", WindowThemeChanged{Theme::dark});
  ASSERT_EQ(main->page_messages.size(), 1U);
  const auto message = nlohmann::json::parse(main->page_messages[0]);
  EXPECT_EQ(message["event"], "app:theme-changed");
  // The payload names the window and gives the theme as lowercase text.
  EXPECT_EQ(message["payload"], (nlohmann::json{{"label", "main"}, {"theme", "dark"}}));
}

}  // namespace
