// What the main window does about a page that did not load: the retry schedule, the reload after
// the page's process ended, the screen's document and the answer through the shell's core.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "config/shell_configuration.hpp"
#include "config/site.hpp"
#include "config/window_constants.hpp"
#include "fake_backend.hpp"
#include "policy/crash_recovery.hpp"
#include "policy/retry_schedule.hpp"
#include "url/url.hpp"
#include "window/failure_screen.hpp"
#include "window/load_failure_handler.hpp"
#include "window/main_window.hpp"

namespace {

using namespace veskaro;
using namespace std::chrono_literals;
using shell::LoadFailure;
using shell::LoadFailureReason;
using Clock = std::chrono::steady_clock;

TEST(RetrySchedule, SoonAtFirstThenEveryHalfMinute) {
  const struct {
    std::size_t failures;
    std::chrono::seconds delay;
  } cases[] = {
      {0, 1s},  {1, 1s},     {2, 2s},
      {3, 5s},  {4, 10s},    {5, 30s},
      {6, 30s}, {1000, 30s}, {static_cast<std::size_t>(-1), 30s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retry_delay(c.failures), c.delay) << c.failures;
  }
}

TEST(CrashRecovery, ReloadsAtMostOnceEveryTenSeconds) {
  const Clock::time_point start{1h};
  const struct {
    std::optional<Clock::time_point> last_reload;
    Clock::time_point now;
    CrashResponse expected;
  } cases[] = {
      {std::nullopt, start, CrashResponse::reload},
      {start, start, CrashResponse::explain},
      {start, start + 9999ms, CrashResponse::explain},
      {start, start + 10s, CrashResponse::reload},
      {start, start + 1h, CrashResponse::reload},
      {start, start - 1s, CrashResponse::explain},  // a clock that went back
  };
  for (const auto& c : cases) {
    EXPECT_EQ(respond_to_crash(c.last_reload, c.now), c.expected)
        << (c.now - start).count() << (c.last_reload ? " after a reload" : " first");
  }
}

TEST(FailureScreen, ScriptLiteralCannotEndTheLiteralOrTheElement) {
  const struct {
    const char* text;
    const char* literal;
  } cases[] = {
      {"https://veskaro.ru/a?b=c#d", R"("https://veskaro.ru/a?b=c#d")"},
      {R"(x"y'z\)", R"("x\u0022y\u0027z\u005c")"},
      {"</script><b>", R"("\u003c/script\u003e\u003cb\u003e")"},
      {"a\nb\x01", R"("a\u000ab\u0001")"},
      {"путь", "\"путь\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_string_literal(c.text), c.literal) << c.text;
  }
}

TEST(FailureScreen, SaysWhatHappenedAndLoadsNothing) {
  const auto html = failure_screen_html(
      {SITE_UNREACHABLE_HEADING, failure_reason_text(LoadFailureReason::connection), RETRY_BUTTON},
      "https://veskaro.ru/<x>");
  EXPECT_NE(html.find("<h1>Нет соединения с Veskaro</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p>Не удалось подключиться к серверу.</p>"), std::string::npos);
  EXPECT_NE(html.find(">Повторить</button>"), std::string::npos);
  EXPECT_NE(html.find("background:rgb(5,5,10)"), std::string::npos);
  EXPECT_NE(html.find("location.replace(\"https://veskaro.ru/\\u003cx\\u003e\")"),
            std::string::npos);
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("<x>"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);
}

TEST(FailureScreen, EveryReasonIsOneRussianLine) {
  using enum LoadFailureReason;
  for (const auto reason :
       {name_not_resolved, connection, timeout, tls, server_error, web_process_ended, other}) {
    const auto text = failure_reason_text(reason);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string_view::npos);
    // Russian: Cyrillic letters lead with these bytes in UTF-8.
    EXPECT_TRUE(std::ranges::any_of(text, [](char c) { return c == '\xD0' || c == '\xD1'; }))
        << text;
  }
  // No way to go past a certificate that failed: the line says what happened, nothing more.
  EXPECT_EQ(failure_reason_text(tls).find("принять"), std::string_view::npos);
}

struct Handler : ::testing::Test {
  shell::LoadFailureAnswer answer(const char* address, LoadFailureReason reason,
                                  std::size_t failures = 1, Clock::time_point when = {}) {
    return handle_load_failure(
        LoadFailure{.url = address, .reason = reason, .failures_in_row = failures}, site, memory,
        when);
  }

  url::Url site = *url::parse(SITE_URL);
  LoadFailureMemory memory;
};

TEST_F(Handler, SitePagesGetTheRetryingScreenAndOutsidePagesAWayBack) {
  const struct {
    const char* address;
    std::size_t failures;
    std::optional<std::chrono::milliseconds> retry_after;
    const char* heading;
    const char* button;
    const char* target;
  } cases[] = {
      {"https://veskaro.ru/feed", 1, 1s, "Нет соединения с Veskaro", "Повторить",
       "https://veskaro.ru/feed"},
      {"https://api.veskaro.ru/x", 3, 5s, "Нет соединения с Veskaro", "Повторить",
       "https://api.veskaro.ru/x"},
      {"https://id.vk.com/auth", 9, 30s, "Нет соединения с Veskaro", "Повторить",
       "https://id.vk.com/auth"},
      {"https://outside.example/", 1, std::nullopt, "Страница не открылась", "Вернуться на Veskaro",
       "https://veskaro.ru/"},
      {"https://veskaro.ru.outside.example/", 1, std::nullopt, "Страница не открылась",
       "Вернуться на Veskaro", "https://veskaro.ru/"},
      {"not a url", 1, std::nullopt, "Страница не открылась", "Вернуться на Veskaro",
       "https://veskaro.ru/"},
  };
  for (const auto& c : cases) {
    const auto result = answer(c.address, LoadFailureReason::timeout, c.failures);
    const auto* screen = std::get_if<shell::FailureScreen>(&result);
    ASSERT_NE(screen, nullptr) << c.address;
    EXPECT_EQ(screen->retry_after, c.retry_after) << c.address;
    EXPECT_NE(screen->html.find(std::string("<h1>") + c.heading + "</h1>"), std::string::npos)
        << c.address;
    EXPECT_NE(screen->html.find(std::string(">") + c.button + "</button>"), std::string::npos)
        << c.address;
    EXPECT_NE(screen->html.find(script_string_literal(c.target)), std::string::npos) << c.address;
    EXPECT_NE(screen->html.find("Сервер не ответил вовремя."), std::string::npos) << c.address;
  }
}

TEST_F(Handler, EndedProcessReloadsThenExplainsUntilTenSecondsHavePassed) {
  const Clock::time_point start{1h};
  const char* page = "https://veskaro.ru/feed";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(std::holds_alternative<shell::ReloadPage>(
      answer(page, LoadFailureReason::web_process_ended, 1, start)));
  const auto again = answer(page, LoadFailureReason::web_process_ended, 2, start + 3s);
  const auto* screen = std::get_if<shell::FailureScreen>(&again);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->html.find("Страница перестала работать"), std::string::npos);
  EXPECT_EQ(screen->retry_after, std::optional<std::chrono::milliseconds>(2s));
  EXPECT_TRUE(std::holds_alternative<shell::ReloadPage>(
      answer(page, LoadFailureReason::web_process_ended, 1, start + 10s)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "the page's web process ended: reloading https://veskaro.ru/feed\n"
            "the page's web process ended: too soon after the last reload, explaining "
            "https://veskaro.ru/feed\n"
            "the page's web process ended: reloading https://veskaro.ru/feed\n");
}

// The main window's answer reaches the backend through the shell's core.
TEST(MainWindowLoadFailure, TheBackendHearsTheWindowsAnswer) {
  auto configuration = make_shell_configuration();
  ASSERT_TRUE(configuration) << configuration.error().message;
  fakes::FakeShell fake(std::move(configuration).value());
  ASSERT_TRUE(setup_main_window(fake.app()));
  const auto* main = fake.backend->window(MAIN_WINDOW_LABEL);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->observer.on_load_failure);
  const auto result = main->observer.on_load_failure(
      LoadFailure{.url = "https://veskaro.ru/", .reason = LoadFailureReason::name_not_resolved});
  const auto* screen = std::get_if<shell::FailureScreen>(&result);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->html.find("Адрес сайта не найден"), std::string::npos);
}

// A window built without a handler leaves failures to the engine.
TEST(MainWindowLoadFailure, WithoutAHandlerTheEngineShowsItsOwn) {
  fakes::FakeShell fake;
  ASSERT_TRUE(shell::WindowBuilder(fake.app(), "plain", *url::parse(SITE_URL)).build());
  const auto* plain = fake.backend->window("plain");
  ASSERT_NE(plain, nullptr);
  const auto result = plain->observer.on_load_failure(LoadFailure{.url = "https://veskaro.ru/"});
  EXPECT_TRUE(std::holds_alternative<shell::LeaveToEngine>(result));
}

}  // namespace
