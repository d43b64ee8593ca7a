// The main window's handlers through the shell's core on an in-memory backend.
#include <gtest/gtest.h>

#include <string>

#include "config/main_window.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/window_builder.hpp"
#include "window/main_window.hpp"
#include "window/new_window_handler.hpp"
#include "window/permission_handler.hpp"

namespace {

using namespace veskaro;
using veskaro::fakes::FakeShell;

struct WithMainWindow : ::testing::Test {
  WithMainWindow() {
    auto built =
        shell::WindowBuilder(fake.app(), std::string(MAIN_WINDOW_LABEL), *url::parse(SITE_URL))
            .build();
    EXPECT_TRUE(built);
    main = fake.backend->window(MAIN_WINDOW_LABEL);
  }

  shell::NewWindowAnswer request(const char* address) {
    return handle_new_window_request(fake.app(), *url::parse(address));
  }

  FakeShell fake;
  fakes::FakeWindow* main = nullptr;
};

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

TEST_F(WithMainWindow, WithoutAMainWindowAnInternalAddressGoesNowhere) {
  main->user_closes();
  fake.backend->drain();
  EXPECT_TRUE(std::holds_alternative<shell::NewWindowDeny>(request("https://veskaro.ru/")));
  EXPECT_TRUE(fake.backend->opened_urls.empty());
}

TEST_F(WithMainWindow, ARegistrationFailureWritesTheCameraLine) {
  main->permission_hook_result =
      shell::Error{shell::ErrorKind::unavailable, "the web view is gone"};
  ::testing::internal::CaptureStderr();
  register_permission_handler(*main);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "не удалось выдать доступ к камере: the web view is gone\n");
  EXPECT_TRUE(main->permission_handlers.empty());
}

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
    fake.backend->revealed_paths.clear();
    shell::DownloadEvent event = shell::DownloadFinished{
        .url = "https://veskaro.ru/a.pdf", .path = c.path, .success = c.success};
    EXPECT_TRUE(handle_download_event(fake.app(), shell::WebviewInfo{"main"}, event));
    EXPECT_EQ(fake.backend->revealed_paths.size(), c.revealed ? 1U : 0U);
  }
  // A download about to start keeps the web view's destination.
  shell::DownloadEvent started = shell::DownloadRequested{"https://veskaro.ru/a.pdf", "/d/a.pdf"};
  EXPECT_TRUE(handle_download_event(fake.app(), shell::WebviewInfo{"main"}, started));
  EXPECT_EQ(std::get<shell::DownloadRequested>(started).destination, "/d/a.pdf");
}

}  // namespace
