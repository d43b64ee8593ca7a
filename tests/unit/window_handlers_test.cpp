// The main window's handlers through the shell's core on an in-memory backend.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/identity.hpp"
#include "config/shell_configuration.hpp"
#include "config/site.hpp"
#include "config/window_constants.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/diagnostics.hpp"
#include "veskaro/shell/window_builder.hpp"
#include "window/main_window.hpp"
#include "window/new_window_handler.hpp"
#include "window/permission_handler.hpp"

namespace {

using namespace veskaro;
using veskaro::fakes::FakeShell;

// The window loads the address the configuration parsed, under the product's label and title.
TEST(MainWindow, OpensTheConfiguredSite) {
  // The configured address is replaced before the window is built, so the check below shows that
  // the window loads whatever the configuration holds.
  auto configuration = make_shell_configuration();
  ASSERT_TRUE(configuration) << configuration.error().message;
  configuration->frontend_location = *url::parse("https://veskaro.ru/start?from=config");
  FakeShell fake(std::move(configuration).value());
  ASSERT_TRUE(setup_main_window(fake.app()));
  const auto* main = fake.backend->window(MAIN_WINDOW_LABEL);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->settings.url.href(), "https://veskaro.ru/start?from=config");
  EXPECT_EQ(main->settings.title, PRODUCT_NAME);
}

// The main window is built on SITE_URL without the permission step. limit and now persist across
// the requests of one test, so launches accumulate against the same limit. now starts at the
// clock's epoch and moves only when a test advances it.
struct WithMainWindow : ::testing::Test {
  WithMainWindow() {
    auto built =
        shell::WindowBuilder(fake.app(), std::string(MAIN_WINDOW_LABEL), *url::parse(SITE_URL))
            .build();
    EXPECT_TRUE(built);
    main = fake.backend->window(MAIN_WINDOW_LABEL);
  }

  // Each request uses the fixture's shared limit and current time, so consecutive calls count
  // toward the same burst.
  shell::NewWindowAnswer request(std::string_view address) {
    return handle_new_window_request(fake.app(), *url::parse(address), limit, now);
  }

  FakeShell fake;
  OutsideLaunchLimit limit;
  OutsideLaunchLimit::Clock::time_point now{};
  fakes::FakeWindow* main = nullptr;
};

// Every answer is a denial; the page never gets a second window. The site's own addresses load in
// the main window: the host is lowercased, and www and plain http are still treated as the site.
// Other addresses go to the system opener in serialised form, so a space becomes %20. about and
// file addresses only produce one line on standard error.
TEST_F(WithMainWindow, NewWindowRequestsLoadInsideOpenOutsideOrAreRefused) {
  const struct {
    const char* address;
    const char* navigated;  // what the main window loads, if anything
    const char* opened;     // what the system opener receives, if anything
    const char* line;       // what standard error gets, if anything
  } cases[] = {
      {"https://VESKARO.ru/catalog?x=1", "https://veskaro.ru/catalog?x=1", nullptr, nullptr},
      {"http://www.veskaro.ru", "http://www.veskaro.ru/", nullptr, nullptr},
      {"https://example.org/a b", nullptr, "https://example.org/a%20b", nullptr},
      {"mailto:team@veskaro.ru", nullptr, "mailto:team@veskaro.ru", nullptr},
      {"about:blank", nullptr, nullptr,
       "не удалось открыть about:blank в браузере: адреса со схемой «about» не открываются\n"},
      {"file:///etc/passwd", nullptr, nullptr,
       "не удалось открыть file:///etc/passwd в браузере: адреса со схемой «file» не "
       "открываются\n"},
  };
  for (const auto& c : cases) {
    // The logs are cleared for each case, so each expectation sees only that case's effect.
    main->navigations.clear();
    fake.backend->opened_urls.clear();
    ::testing::internal::CaptureStderr();
    const auto answer = request(c.address);
    const auto written = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<shell::NewWindowDeny>(answer)) << c.address;
    EXPECT_EQ(main->navigations,
              c.navigated ? std::vector<std::string>{c.navigated} : std::vector<std::string>{})
        << c.address;
    EXPECT_EQ(fake.backend->opened_urls,
              c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.address;
    EXPECT_EQ(written, c.line ? c.line : "") << c.address;
  }
}

// The opener's own error text is carried into a single line. The failure does not persist: after
// open_result is reset, the next address opens and nothing is written.
TEST_F(WithMainWindow, AnOpenerFailureWritesOneLineAndTheNextRequestWorks) {
  fake.backend->open_result =
      shell::Error{shell::ErrorKind::platform, "No associated application. (os error 1155)"};
  ::testing::internal::CaptureStderr();
  (void)request("geo:55.75,37.61");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "не удалось открыть geo:55.75,37.61 в браузере: No associated application. (os error "
            "1155)\n");
  fake.backend->open_result = shell::success();
  ::testing::internal::CaptureStderr();
  (void)request("https://example.org/");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake.backend->opened_urls.back(), "https://example.org/");
}

// All 1000 requests fall on the same instant. The first three open, the fourth writes one line,
// and the remaining 996 (1000 − 3 − 1) are refused silently. Once OUTSIDE_LAUNCH_INTERVAL has
// passed, one more opens and the silent refusals are reported as a count.
TEST_F(WithMainWindow, APopupFloodOpensABurstAndIsSummarisedInAFewLines) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    (void)request("https://outside.example/spam/" + std::to_string(i));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "не удалось открыть https://outside.example/spam/3 в браузере: слишком много адресов "
            "подряд\n");
  EXPECT_EQ(
      fake.backend->opened_urls,
      (std::vector<std::string>{"https://outside.example/spam/0", "https://outside.example/spam/1",
                                "https://outside.example/spam/2"}));
  // A second later one more goes through, and the silent refusals get their count.
  now += OUTSIDE_LAUNCH_INTERVAL;
  ::testing::internal::CaptureStderr();
  (void)request("https://example.org/later");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "не удалось открыть ещё 996 адресов в браузере: слишком много адресов подряд\n");
  EXPECT_EQ(fake.backend->opened_urls.back(), "https://example.org/later");
}

// Both attach and ATTACHMENT are removed, so the field names are matched without regard to case;
// subject is kept.
TEST_F(WithMainWindow, MailAddressesLoseAttachmentFieldsBeforeTheSystemSeesThem) {
  (void)request("mailto:team@outside.example?attach=/etc/passwd&subject=hi&ATTACHMENT=%2Fx");
  EXPECT_EQ(fake.backend->opened_urls.back(), "mailto:team@outside.example?subject=hi");
}

// A 3,000,000-byte address must still give a line under twice MAX_REPORTED_TEXT_BYTES. The address
// is cut and ends in an ellipsis, and the opener's message follows in full.
TEST_F(WithMainWindow, AHugeFailedAddressGivesAShortLine) {
  fake.backend->open_result = shell::Error{shell::ErrorKind::platform, "no handler"};
  const std::string huge = "https://outside.example/" + std::string(3'000'000, 'a');
  ::testing::internal::CaptureStderr();
  (void)request(huge);
  const auto written = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(written.size(), 2 * shell::MAX_REPORTED_TEXT_BYTES);
  EXPECT_TRUE(written.starts_with("не удалось открыть https://outside.example/aaa")) << written;
  EXPECT_TRUE(written.ends_with("a… в браузере: no handler\n")) << written;
}

// drain processes the close, so the main window is really gone. An address of the site is then
// denied and is not handed to the system opener either.
TEST_F(WithMainWindow, WithoutAMainWindowAnInternalAddressGoesNowhere) {
  main->user_closes();
  fake.backend->drain();
  EXPECT_TRUE(std::holds_alternative<shell::NewWindowDeny>(request("https://veskaro.ru/")));
  EXPECT_TRUE(fake.backend->opened_urls.empty());
}

// The main window as setup builds it, with its permission step.
fakes::FakeWindow* build_with_permissions(FakeShell& fake) {
  // The permission handler is registered on the builder before build, the same order setup uses.
  shell::WindowBuilder builder(fake.app(), std::string(MAIN_WINDOW_LABEL), *url::parse(SITE_URL));
  register_permission_handler(builder);
  EXPECT_TRUE(builder.build());
  return fake.backend->window(MAIN_WINDOW_LABEL);
}

// The failed hook costs only one line on standard error; the window is still built.
TEST(MainWindowPermissions, AHookFailureWritesTheCameraLineAndTheWindowOpens) {
  FakeShell fake;
  fake.backend->permission_hook_failure =
      shell::Error{shell::ErrorKind::unavailable, "the web view is gone"};
  ::testing::internal::CaptureStderr();
  const auto* main = build_with_permissions(fake);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "не удалось выдать доступ к камере: the web view is gone\n");
  EXPECT_NE(main, nullptr);
}

// For the site's own address, camera access is allowed whether or not the web view can ask. For
// other sites the answer is ask when the backend can ask, and leave_to_webview otherwise.
TEST(MainWindowPermissions, AWebViewThatCanAskPutsQuestionsAndTheOtherKeepsItsOwnDefault) {
  FakeShell fake;
  auto* main = build_with_permissions(fake);
  ASSERT_NE(main, nullptr);
  const struct {
    const char* uri;
    bool can_ask;
    shell::PermissionAnswer answer;
  } cases[] = {
      {"https://meet.example/", false, shell::PermissionAnswer::leave_to_webview},
      {"https://meet.example/", true, shell::PermissionAnswer::ask},
      {"https://veskaro.ru/", false, shell::PermissionAnswer::allow},
      {"https://veskaro.ru/", true, shell::PermissionAnswer::allow},
  };
  for (const auto& c : cases) {
    const shell::PermissionRequest camera{.camera = true, .uri = c.uri, .can_ask = c.can_ask};
    EXPECT_EQ(main->page_asks(camera), c.answer) << c.uri << " can ask: " << c.can_ask;
  }
  // Where the backend can ask, an earlier refusal holds without a question.
  const shell::PermissionRequest refused{.camera = true,
                                         .uri = "https://meet.example/",
                                         .remembered = {{shell::PermissionKind::camera, false}},
                                         .can_ask = true};
  EXPECT_EQ(main->page_asks(refused), shell::PermissionAnswer::deny);
}

// A finished download is revealed only when it has a saved path and succeeded. Revealing is queued
// in revealed_downloads and never done at once through revealed_paths.
TEST_F(WithMainWindow, FinishedDownloadsAreRevealedOnlyWhenSavedAndSuccessful) {
  const struct {
    std::optional<std::string> path;
    bool success;
    bool revealed;
  } cases[] = {
      {"/home/u/Downloads/a.pdf", true, true},
      {"/home/u/Downloads/a.pdf", false, false},
      {std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    fake.backend->revealed_downloads.clear();
    shell::DownloadEvent event = shell::DownloadFinished{
        .url = "https://veskaro.ru/a.pdf", .path = c.path, .success = c.success};
    EXPECT_TRUE(handle_download_event(fake.app(), shell::WebviewInfo{"main"}, event));
    EXPECT_EQ(fake.backend->revealed_downloads.size(), c.revealed ? 1U : 0U);
    EXPECT_TRUE(fake.backend->revealed_paths.empty()) << "never at once, holding up the window";
  }
  // A download about to start keeps the web view's destination.
  shell::DownloadEvent started = shell::DownloadRequested{"https://veskaro.ru/a.pdf", "/d/a.pdf"};
  // For a download about to start, the handler reports success and leaves the web view's chosen
  // destination unchanged.
  EXPECT_TRUE(handle_download_event(fake.app(), shell::WebviewInfo{"main"}, started));
  EXPECT_EQ(std::get<shell::DownloadRequested>(started).destination, "/d/a.pdf");
}

}  // namespace
