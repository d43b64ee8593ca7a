// Which document an event reaches: the documents that listened, frames included, and none
// other; and the mailboxes that hold a document's events until it waits for them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/event_mailbox.hpp"
#include "fake_backend.hpp"
#include "veskaro/shell/window_builder.hpp"

namespace {

using namespace veskaro::shell;
using commands::DocumentKey;
using commands::EventMailboxes;
using veskaro::fakes::FRAME_DOCUMENT;
using veskaro::fakes::OTHER_FRAME_DOCUMENT;
using veskaro::fakes::TOP_DOCUMENT;

// SITE is the origin of the window's own pages, and OUTSIDE is that of a foreign top page.
constexpr const char* SITE = "https://veskaro.ru";
constexpr const char* OUTSIDE = "https://outside.example";

const url::Url& site() {
  static const url::Url url = *url::parse("https://veskaro.ru/");
  return url;
}

// Window main is granted the four event commands, so any refusal in these tests comes from routing
// rather than permissions.
ShellConfiguration granted_configuration() {
  ShellConfiguration configuration;
  configuration.frontend_location = site();
  configuration.permissions = {
      PermissionSet{.windows = {"main"},
                    .commands = {"app:listen", "event:listen", "event:unlisten", "event:emit"}}};
  return configuration;
}

// The events (names) each document received, in order.
std::vector<std::string> events_of(const veskaro::fakes::FakeWindow& window,
                                   std::string_view document) {
  // A document that never got a message yields an empty list. Each message is parsed as JSON and
  // its "event" field read, with empty text when the field is absent.
  std::vector<std::string> names;
  const auto found = window.document_messages.find(std::string(document));
  if (found == window.document_messages.end()) {
    return names;
  }
  for (const auto& message : found->second) {
    names.push_back(nlohmann::json::parse(message).value("event", ""));
  }
  return names;
}

TEST(EventRouting, AnEventReachesTheDocumentsThatListenedAndNoOther) {
  using Names = std::vector<std::string>;
  // Every listening document expects cart/changed from the emit and then app:window-blurred from
  // the focus loss, in that order.
  const Names both = {"cart/changed", "app:window-blurred"};
  // Which documents (the top one and a frame, each of some origin) listen, whether the top
  // document is replaced before the events, and what each then receives.
  const struct {
    const char* name;
    const char* top_origin;
    bool top_listens;
    bool frame_listens;
    bool top_navigates;
    Names top_gets;
    Names frame_gets;
  } cases[] = {
      {"top only", SITE, true, false, false, both, {}},
      {"frame only, under an outside top page", OUTSIDE, true, true, false, {}, both},
      {"frame only, under a site top page", SITE, false, true, false, {}, both},
      {"both", SITE, true, true, false, both, both},
      {"after navigation the old documents get nothing", SITE, true, true, true, {}, {}},
  };
  for (const auto& c : cases) {
    veskaro::fakes::FakeShell shell(granted_configuration());
    ASSERT_TRUE(WindowBuilder(shell.app(), "main", site()).build());
    auto* main = shell.backend->window("main");
    // Each document listens for both events. The results are discarded because some cases expect
    // the listen to be refused, as with the top page of the outside origin, which receives
    // nothing.
    const auto listen = [&](const char* origin, std::string_view document) {
      for (const auto& [command, event] : {std::pair{"event:listen", "cart/changed"},
                                           std::pair{"app:listen", "app:window-blurred"}}) {
        (void)main->page_calls(origin, command, nlohmann::json{{"event", event}}.dump(),
                               std::string(document));
      }
    };
    if (c.top_listens) {
      listen(c.top_origin, TOP_DOCUMENT);
    }
    if (c.frame_listens) {
      listen(SITE, FRAME_DOCUMENT);
    }
    if (c.top_navigates) {
      main->observer.on_event("main", WindowDocumentCommitted{"https://veskaro.ru/next"});
    }
    // The emit comes from another document of the site, so that the emitter's own listening
    // does not count.
    ASSERT_TRUE(main->page_calls(SITE, "event:emit", R"({"event":"cart/changed"})",
                                 std::string(OTHER_FRAME_DOCUMENT)))
        << c.name;
    // The focus loss produces app:window-blurred after the emit, so the two events arrive in the
    // order of both.
    main->observer.on_event("main", WindowFocusChanged{false});
    EXPECT_EQ(events_of(*main, TOP_DOCUMENT), c.top_gets) << c.name;
    EXPECT_EQ(events_of(*main, FRAME_DOCUMENT), c.frame_gets) << c.name;
    // The emitter never listened, so it receives nothing.
    EXPECT_EQ(events_of(*main, OTHER_FRAME_DOCUMENT), Names{}) << c.name;
  }
}

TEST(EventRouting, AFrameThatGoesTakesItsListenersAndOnlyItsOwn) {
  veskaro::fakes::FakeShell shell(granted_configuration());
  ASSERT_TRUE(WindowBuilder(shell.app(), "main", site()).build());
  auto* main = shell.backend->window("main");
  const auto top_listener =
      main->page_calls(SITE, "event:listen", R"({"event":"e"})", std::string(TOP_DOCUMENT));
  ASSERT_TRUE(top_listener);
  ASSERT_TRUE(
      main->page_calls(SITE, "event:listen", R"({"event":"e"})", std::string(FRAME_DOCUMENT)));
  // A frame cannot remove the top document's listener, not even in the same window.
  const auto unlisten = nlohmann::json{{"id", nlohmann::json::parse(*top_listener)}}.dump();
  EXPECT_EQ(
      main->page_calls(SITE, "event:unlisten", unlisten, std::string(FRAME_DOCUMENT)).error().kind,
      ErrorKind::not_found);
  // Only the frame's listener goes with the frame, and the top document still receives the event.
  main->document_goes(std::string(FRAME_DOCUMENT));
  ASSERT_TRUE(main->page_calls(SITE, "event:emit", R"({"event":"e"})", std::string(TOP_DOCUMENT)));
  EXPECT_EQ(events_of(*main, TOP_DOCUMENT), std::vector<std::string>{"e"});
  EXPECT_TRUE(events_of(*main, FRAME_DOCUMENT).empty());
}

TEST(EventRouting, AWaitFromADocumentThatDoesNotListenIsAnsweredAtOnceWithNoMoreEvents) {
  veskaro::fakes::FakeShell shell(granted_configuration());
  ASSERT_TRUE(WindowBuilder(shell.app(), "main", site()).build());
  auto* main = shell.backend->window("main");
  ASSERT_TRUE(main->page_calls(SITE, "event:listen", R"({"event":"e"})"));
  // Never listened; not an identity a channel script draws (even one that differs only in case
  // from a listening document's); gone.
  main->document_goes(std::string(FRAME_DOCUMENT));
  for (const std::string& document : {std::string(OTHER_FRAME_DOCUMENT), std::string(),
                                      std::string(200, 'a'), std::string(FRAME_DOCUMENT)}) {
    std::vector<std::string> answers;
    main->observer.on_events_wanted("main", document,
                                    [&](const std::string& batch) { answers.push_back(batch); });
    EXPECT_EQ(answers, std::vector<std::string>{"null"}) << document;
  }
}

TEST(EventRouting, AWindowsListeningDocumentsAreBounded) {
  veskaro::fakes::FakeShell shell(granted_configuration());
  ASSERT_TRUE(WindowBuilder(shell.app(), "main", site()).build());
  auto* main = shell.backend->window("main");
  // Identities are 32 characters, zero-padded: 7 becomes 31 zeros followed by 7.
  const auto document = [](std::size_t n) {
    auto text = std::to_string(n);
    return std::string(32 - text.size(), '0') + text;
  };
  // The window is filled to the bound, and document 100 is then refused as new.
  for (std::size_t n = 0; n < commands::MAX_LISTENING_DOCUMENTS_PER_WINDOW; ++n) {
    ASSERT_TRUE(main->page_calls(SITE, "event:listen", R"({"event":"e"})", document(n))) << n;
  }
  const auto over = main->page_calls(SITE, "event:listen", R"({"event":"e"})", document(100));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::invalid_argument);
  // A document that already listens may add more; one that goes makes room.
  EXPECT_TRUE(main->page_calls(SITE, "event:listen", R"({"event":"f"})", document(0)));
  // A document that goes frees one slot, which lets document 100 listen.
  main->document_goes(document(1));
  EXPECT_TRUE(main->page_calls(SITE, "event:listen", R"({"event":"e"})", document(100)));
}

TEST(EventMailboxes, ABacklogGoesOnlyToItsOwnDocumentAndGoesWithIt) {
  EventMailboxes mailboxes;
  // Both keys share a window label and differ only in document.
  const DocumentKey old_page{.label = "main", .document = "old"};
  const DocumentKey next_page{.label = "main", .document = "next"};
  // The old page has replies and events on their way and does not wait; then it navigates.
  mailboxes.post(old_page, R"({"n":1})");
  mailboxes.post(old_page, R"({"n":2})");
  EXPECT_EQ(mailboxes.queued(old_page), 2U);
  std::vector<std::string> old_answers;
  // A wait with messages queued is answered at once with all of them as one JSON array, in posting
  // order.
  mailboxes.wait(old_page, [&](const std::string& batch) { old_answers.push_back(batch); });
  EXPECT_EQ(old_answers, std::vector<std::string>{R"([{"n":1},{"n":2}])"});
  mailboxes.post(old_page, R"({"n":3})");
  // forget_window drops every mailbox of main, so n:3 is lost. The new document's wait stays open,
  // and the old page's later wait is never answered.
  mailboxes.forget_window("main");
  std::vector<std::string> next_answers;
  mailboxes.wait(next_page, [&](const std::string& batch) { next_answers.push_back(batch); });
  mailboxes.wait(old_page, [&](const std::string& batch) { old_answers.push_back(batch); });
  EXPECT_TRUE(next_answers.empty());
  EXPECT_EQ(old_answers.size(), 1U) << "a wait left after the page went stays unanswered";
  // The first post to next_page answers its open wait as a one-element array.
  mailboxes.post(next_page, R"({"n":4})");
  EXPECT_EQ(next_answers, std::vector<std::string>{R"([{"n":4}])"});
}

TEST(EventMailboxes, ADocumentThatNeverWaitsKeepsOnlyTheNewestEventsWithinTheBounds) {
  EventMailboxes mailboxes;
  const DocumentKey page{.label = "main", .document = "page"};
  // Posting 44 past the count bound drops the 44 oldest, so the batch runs from 44 to posted - 1.
  const std::size_t posted = commands::MAX_QUEUED_EVENTS_PER_DOCUMENT + 44;
  for (std::size_t n = 0; n < posted; ++n) {
    mailboxes.post(page, std::to_string(n));
  }
  EXPECT_EQ(mailboxes.queued(page), commands::MAX_QUEUED_EVENTS_PER_DOCUMENT);
  std::string batch;
  mailboxes.wait(page, [&](const std::string& text) { batch = text; });
  const auto received = nlohmann::json::parse(batch);
  ASSERT_EQ(received.size(), commands::MAX_QUEUED_EVENTS_PER_DOCUMENT);
  EXPECT_EQ(received.front(), 44);
  EXPECT_EQ(received.back(), posted - 1);

  // By size: big events push the oldest out, and the newest always stays.
  const std::size_t big = commands::MAX_QUEUED_EVENT_BYTES_PER_DOCUMENT * 2 / 5;
  // The wait above emptied the mailbox. Each event is two fifths of the byte bound plus two quote
  // bytes, so two fit and the third pushes out the oldest.
  for (int n = 0; n < 3; ++n) {
    mailboxes.post(page, '"' + std::string(big, static_cast<char>('a' + n)) + '"');
  }
  EXPECT_EQ(mailboxes.queued(page), 2U);
  // This single event is larger than the whole byte bound, yet it stays while both older ones go,
  // leaving one.
  mailboxes.post(page, '"' + std::string(commands::MAX_QUEUED_EVENT_BYTES_PER_DOCUMENT, 'z') + '"');
  EXPECT_EQ(mailboxes.queued(page), 1U);
}

}  // namespace
