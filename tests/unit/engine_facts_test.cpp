// The rules the core runs on the facts every backend hands it: which downloads a page may start,
// how each download's end is reported, which presses let an outside launch through, and the
// answers to new-window and permission requests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/argument_limits.hpp"
#include "downloads.hpp"
#include "engine_facts.hpp"
#include "fake_backend.hpp"
#include "page_channel.hpp"
#include "veskaro/shell/opener.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace {

using namespace veskaro::shell;
using veskaro::fakes::FakeShell;
using veskaro::fakes::FakeWindow;
using Clock = std::chrono::steady_clock;

// The address is parsed once on first use and then shared. The dereference relies on the literal
// parsing.
const url::Url& site() {
  static const url::Url url = *url::parse("https://veskaro.ru/");
  return url;
}

// A core with one window, "main", whose download handler records what it is told.
struct OneWindow {
  OneWindow() {
    // The download handler records the label and event. For DownloadRequested it rewrites the
    // destination when move_to is set and answers with accept. For any other event it answers
    // true. New-window requests are recorded and always denied.
    auto built = WindowBuilder(shell.app(), "main", site())
                     .on_download([this](const WebviewInfo& webview, DownloadEvent& event) {
                       labels.push_back(webview.label);
                       seen.push_back(event);
                       if (auto* requested = std::get_if<DownloadRequested>(&event)) {
                         if (move_to) {
                           requested->destination = *move_to;
                         }
                         return accept;
                       }
                       return true;
                     })
                     .on_new_window([this](const url::Url& requested) {
                       new_windows.emplace_back(requested.href());
                       return NewWindowAnswer{NewWindowDeny{}};
                     })
                     .build();
    EXPECT_TRUE(built.ok());
    // The fake window is found by label after build, so that its observer can replay engine events
    // into the core.
    window = shell.backend->window("main");
  }

  // What the engine reports when the page starts a download.
  std::optional<detail::DownloadId> page_downloads(
      const std::string& url = "https://veskaro.ru/f") {
    // The result is the id the core gives an allowed download, or nullopt when the core refuses
    // it.
    return window->observer.on_download_started("main", url);
  }
  void user_presses() { window->observer.on_user_press("main"); }
  void new_document() { window->observer.on_event("main", WindowDocumentCommitted{}); }

  FakeShell shell;
  FakeWindow* window = nullptr;
  std::vector<std::string> labels;
  std::vector<DownloadEvent> seen;
  std::vector<std::string> new_windows;
  bool accept = true;
  std::optional<std::string> move_to;
};

// A window may start one download without a press, and each press allows exactly one more. A
// committed document does not restore the free one.
TEST(EngineFacts, ADocumentStartsOneDownloadOnItsOwnAndOneMorePerPress) {
  OneWindow main;
  EXPECT_TRUE(main.page_downloads()) << "the first is the page's own";
  EXPECT_FALSE(main.page_downloads()) << "a second without a press";
  EXPECT_FALSE(main.page_downloads()) << "nor a third";
  main.user_presses();
  EXPECT_TRUE(main.page_downloads()) << "one per press";
  EXPECT_FALSE(main.page_downloads());
  main.new_document();
  EXPECT_FALSE(main.page_downloads()) << "a new document does not start afresh";
}

// A press counts only for the window that received it, so the press in other leaves main's
// allowance spent.
TEST(EngineFacts, APressInAnotherWindowLetsNoDownloadThrough) {
  OneWindow main;
  ASSERT_TRUE(WindowBuilder(main.shell.app(), "other", site()).build().ok());
  EXPECT_TRUE(main.page_downloads());
  main.shell.backend->window("other")->observer.on_user_press("other");
  EXPECT_FALSE(main.page_downloads());
}

TEST(EngineFacts, EachDownloadGoesWhereTheHandlerSaysAndItsEndIsReportedOnce) {
  // Both cases move the download to f.pdf. In the second case the engine reports a failure before
  // the finish, and the handler must still see exactly one DownloadFinished, with success false
  // and no path.
  const struct {
    const char* name;
    bool engine_reports_failure;
    std::optional<std::string> saved;
    bool success;
  } cases[] = {
      {"completed", false, "/home/u/Downloads/f.pdf", true},
      {"failed, then finished", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    OneWindow main;
    main.move_to = "/home/u/Downloads/f.pdf";
    const auto id = main.page_downloads("https://veskaro.ru/f.pdf");
    ASSERT_TRUE(id) << c.name;
    const auto destination =
        main.window->observer.on_download_destination(*id, "/home/u/Downloads/f (1).pdf");
    EXPECT_EQ(destination, std::optional<std::string>("/home/u/Downloads/f.pdf")) << c.name;
    if (c.engine_reports_failure) {
      main.window->observer.on_download_failed(*id);
    }
    main.window->observer.on_download_finished(*id, c.saved);
    // The second finish must add nothing: seen holds the request and a single finish, hence size
    // 2.
    main.window->observer.on_download_finished(*id, c.saved);
    ASSERT_EQ(main.seen.size(), 2U) << c.name;
    const auto* finished = std::get_if<DownloadFinished>(&main.seen[1]);
    ASSERT_NE(finished, nullptr) << c.name;
    EXPECT_EQ(finished->url, "https://veskaro.ru/f.pdf") << c.name;
    EXPECT_EQ(finished->path, c.saved) << c.name;
    EXPECT_EQ(finished->success, c.success) << c.name;
    EXPECT_EQ(main.labels, (std::vector<std::string>{"main", "main"})) << c.name;
  }
}

TEST(EngineFacts, ARefusedDestinationCancelsAndTheEndSaysSo) {
  OneWindow main;
  main.accept = false;
  const auto id = main.page_downloads();
  ASSERT_TRUE(id);
  // A handler answering false makes the destination query return nullopt, and the later finish
  // reports success false.
  EXPECT_FALSE(main.window->observer.on_download_destination(*id, "/tmp/f"));
  main.window->observer.on_download_finished(*id, std::nullopt);
  ASSERT_EQ(main.seen.size(), 2U);
  EXPECT_FALSE(std::get<DownloadFinished>(main.seen[1]).success);
}

TEST(EngineFacts, ADownloadOutlivesItsWindowAndStillReportsItsEnd) {
  OneWindow main;
  const auto id = main.page_downloads();
  ASSERT_TRUE(id);
  (void)main.window->observer.on_download_destination(*id, "/tmp/f");
  // The observer is copied so that it can still be called after the window has gone. drain lets
  // the close take effect first.
  auto observer = main.window->observer;
  main.window->user_closes();
  main.shell.backend->drain();
  observer.on_download_finished(*id, "/tmp/f");
  ASSERT_EQ(main.seen.size(), 2U);
  EXPECT_TRUE(std::get<DownloadFinished>(main.seen[1]).success);
}

TEST(EngineFacts, PressesAreTheLastUserInputOfTheApplication) {
  OneWindow main;
  EXPECT_FALSE(last_user_input(main.shell.app()));
  const auto before = Clock::now();
  main.user_presses();
  const auto pressed = last_user_input(main.shell.app());
  ASSERT_TRUE(pressed);
  // The press time is compared with a time taken before it, since its exact clock value is
  // unknown.
  EXPECT_GE(*pressed, before);
}

TEST(EngineFacts, AUserInitiatedRequestStandsForAPressOnlyWhenNoneCameJustBefore) {
  // Starting an hour past the clock's epoch keeps every start-minus-offset below after the epoch.
  const auto start = Clock::time_point{} + std::chrono::hours(1);
  const struct {
    const char* name;
    std::optional<Clock::duration> press_before;  // how long before the request, if any
    bool user_initiated;
    bool counts_as_new_press;
  } cases[] = {
      {"no press, the user asked", std::nullopt, true, true},
      {"no press, the page asked", std::nullopt, false, false},
      {"the press that made it", std::chrono::milliseconds(30), true, false},
      {"an old press", detail::SAME_GESTURE_SPAN + std::chrono::milliseconds(1), true, true},
  };
  // A user-initiated request moves the last press to start unless a press was seen within
  // SAME_GESTURE_SPAN before it. A page-initiated one never does. At 30 ms before, the press is
  // inside the span and nothing changes; at the span plus 1 ms it is outside, so the last press
  // becomes start.
  for (const auto& c : cases) {
    detail::EngineFacts facts;
    // Each case uses a fresh EngineFacts, with the window opened before any press is recorded.
    facts.window_opened("main", {}, {});
    if (c.press_before) {
      facts.user_pressed("main", start - *c.press_before);
    }
    const auto before = facts.last_user_press();
    (void)facts.new_window_requested("main", "https://veskaro.ru/x", c.user_initiated, start);
    EXPECT_EQ(facts.last_user_press() != before, c.counts_as_new_press) << c.name;
    if (c.counts_as_new_press) {
      EXPECT_EQ(facts.last_user_press(), std::optional<Clock::time_point>(start)) << c.name;
    }
  }
}

TEST(EngineFacts, NewWindowRequestsReachTheWindowsHandlerOnlyWithAnAddressThatParses) {
  OneWindow main;
  // Only an address that parses reaches the handler. "not a url" is denied without it, so
  // new_windows keeps its single entry.
  const auto answer =
      main.window->observer.on_new_window_request("main", "https://veskaro.ru/post/1", false);
  EXPECT_TRUE(std::holds_alternative<NewWindowDeny>(answer));
  EXPECT_EQ(main.new_windows, std::vector<std::string>{"https://veskaro.ru/post/1"});
  const auto unparsable = main.window->observer.on_new_window_request("main", "not a url", true);
  EXPECT_TRUE(std::holds_alternative<NewWindowDeny>(unparsable));
  EXPECT_EQ(main.new_windows.size(), 1U);
}

TEST(EngineFacts, ThePageCallsABackendHandsOverAreCheckedByTheCore) {
  OneWindow main;
  const struct {
    const char* name;
    std::string command;
    std::size_t args_bytes;
  } malformed[] = {
      {"empty name", "", 2},
      {"NUL inside the name", std::string("opener:open_url\0x", 17), 2},
      {"name over the bound", std::string(detail::MAX_COMMAND_NAME_BYTES + 1, 'a'), 2},
      {"arguments over the bound", "test:echo", commands::MAX_ARGUMENTS_BYTES + 1},
  };
  // The core must refuse each call with invalid_argument. The NUL case is built with length 17 so
  // that the string keeps the NUL and the byte after it. The bound cases exceed
  // MAX_COMMAND_NAME_BYTES or MAX_ARGUMENTS_BYTES by one byte, using spaces as the argument text.
  for (const auto& c : malformed) {
    const auto result =
        main.window->page_calls("https://veskaro.ru", c.command, std::string(c.args_bytes, ' '));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, ErrorKind::invalid_argument) << c.name;
  }
}

TEST(EngineFacts, APermissionRequestGetsTheWindowsAnswerAndAskOnlyWhereTheBackendCanAsk) {
  FakeShell shell;
  std::vector<PermissionRequest> seen;
  // The handler captures answer by reference, so each case can change what it returns.
  auto answer = PermissionAnswer::allow;
  ASSERT_TRUE(WindowBuilder(shell.app(), "main", site())
                  .on_permission_request([&](const PermissionRequest& request) {
                    seen.push_back(request);
                    return answer;
                  })
                  .build());
  ASSERT_TRUE(WindowBuilder(shell.app(), "plain", site()).build());
  const struct {
    PermissionAnswer handler_says;
    bool can_ask;
    PermissionAnswer backend_gets;
  } cases[] = {
      {PermissionAnswer::allow, false, PermissionAnswer::allow},
      {PermissionAnswer::deny, false, PermissionAnswer::deny},
      {PermissionAnswer::leave_to_webview, true, PermissionAnswer::leave_to_webview},
      {PermissionAnswer::ask, true, PermissionAnswer::ask},
      // A web view that prompts on its own gets the request back instead.
      {PermissionAnswer::ask, false, PermissionAnswer::leave_to_webview},
  };
  // allow, deny and leave_to_webview pass through unchanged. ask passes only where can_ask is true
  // and otherwise becomes leave_to_webview.
  for (const auto& c : cases) {
    seen.clear();
    answer = c.handler_says;
    const PermissionRequest request{
        .camera = true, .uri = "https://meet.example/", .can_ask = c.can_ask};
    EXPECT_EQ(shell.backend->window("main")->page_asks(request), c.backend_gets);
    // seen is cleared at the top of each case, so exactly one request per case must reach the
    // handler.
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].uri, "https://meet.example/");
    EXPECT_EQ(seen[0].can_ask, c.can_ask);
    // A window without a handler leaves every request to its web view.
    EXPECT_EQ(shell.backend->window("plain")->page_asks(request),
              PermissionAnswer::leave_to_webview);
  }
}

TEST(EngineFacts, AFailureToHookPermissionsReachesTheWindowsHandlerAndTheWindowStillOpens) {
  FakeShell shell;
  std::vector<std::string> failures;
  // The fake is set to fail the permission hook before the window is built.
  shell.backend->permission_hook_failure = Error{ErrorKind::platform, "no events"};
  ASSERT_TRUE(
      WindowBuilder(shell.app(), "main", site())
          .on_permission_hook_failed([&](const Error& error) { failures.push_back(error.message); })
          .build());
  // The failure reaches the handler during build, yet build succeeds and the window exists.
  EXPECT_EQ(failures, std::vector<std::string>{"no events"});
  EXPECT_NE(shell.backend->window("main"), nullptr);
}

// The window's rules on what its pages show: the bar over somebody else's page, asked again for
// each committed document, and the gate every page notification passes.
TEST(PageRules, TheCoreAsksTheWindowsRulesForEachDocumentAndNotification) {
  FakeShell shell;
  std::vector<std::string> gate_asked;
  // The outside bar is absent for the site's own host and names the page's host otherwise. The
  // gate records every address it is asked about and allows only the first two.
  auto built = WindowBuilder(shell.app(), "main", site())
                   .outside_bar([](const url::Url& page) -> std::optional<OutsideBar> {
                     if (page.serialized_host() == "veskaro.ru") {
                       return std::nullopt;
                     }
                     return OutsideBar{.origin = std::string(page.serialized_host().value_or("")),
                                       .return_label = "back",
                                       .return_to = site(),
                                       .accessible_name = "outside"};
                   })
                   .notification_gate([&gate_asked](const url::Url& page) {
                     gate_asked.emplace_back(page.href());
                     return gate_asked.size() <= 2;
                   })
                   .build();
  ASSERT_TRUE(built.ok());
  auto* window = shell.backend->window("main");
  const auto commit = [window](std::string address) {
    window->observer.on_event("main", WindowDocumentCommitted{std::move(address)});
  };
  commit("https://outside.example/a");
  commit("https://veskaro.ru/");
  commit("not a url");
  commit("");  // an engine that gives no address: nothing asked
  // There are four commits but three entries: the outside page's host, none for the site, and
  // empty text for the address that does not parse. The empty address adds nothing.
  EXPECT_EQ(window->outside_bars,
            (std::vector<std::optional<std::string>>{"outside.example", std::nullopt, ""}));

  for (int i = 0; i < 3; ++i) {
    // The gate allows the first two notifications and refuses the third.
    EXPECT_EQ(window->observer.on_page_notification("main", "https://veskaro.ru/chat"), i < 2);
  }
  EXPECT_FALSE(window->observer.on_page_notification("main", "::not a url"));
  EXPECT_EQ(gate_asked.size(), 3U) << "an address that does not parse is refused unasked";
}

}  // namespace
