/*
 * Tests the permission prompt policy, the store of remembered answers and the text shown in
 * prompts. decide_permission_prompt turns a request into allow, deny, ask or leave_to_webview; a
 * request holds the kinds asked for, the page URI and any remembered answers. Remembered answers
 * are JSON keyed by canonical origin, and PermissionMemory reads and rewrites that file in a
 * profile folder. The text tests check how an origin is shown to the user: punycode becomes
 * Unicode only when that cannot mislead, and long hosts are cut.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "permission_memory.hpp"
#include "permission_prompt_text.hpp"
#include "platform_files.hpp"
#include "policy/permission_prompts.hpp"
#include "temp_folder.hpp"
#include "url/url.hpp"

namespace {

namespace fs = std::filesystem;
using veskaro::decide_permission_prompt;
using veskaro::shell::PermissionAnswer;
using veskaro::shell::PermissionKind;
using veskaro::shell::PermissionRequest;
using namespace veskaro::shell::detail;

// SITE is on the host whose camera and microphone the policy allows outright. OUTSIDE is any other
// host, so its answers come from memory or a question.
constexpr const char* SITE = "https://veskaro.ru/call";
constexpr const char* OUTSIDE = "https://meet.example/room";

// Builds a request for one kind. Camera and microphone have their own flags; every other kind sets
// the other flag and records which kind in other_kind.
PermissionRequest asking(PermissionKind kind, const char* uri) {
  PermissionRequest request;
  if (kind == PermissionKind::camera) {
    request.camera = true;
  } else if (kind == PermissionKind::microphone) {
    request.microphone = true;
  } else {
    request.other = true;
    request.other_kind = kind;
  }
  request.uri = uri;
  return request;
}

// Takes the request by value and returns a changed copy, so calls can be nested to add several
// remembered answers.
PermissionRequest remembering(PermissionRequest request, PermissionKind kind, bool allowed) {
  request.remembered[kind] = allowed;
  return request;
}

TEST(PermissionPromptDecision, KindByHostByRememberedAnswer) {
  const auto camera = PermissionKind::camera;
  const auto notifications = PermissionKind::notifications;
  // The order the rows expect is this. No named kind, or no real origin, leaves the request to the
  // web view. Otherwise, camera or microphone on the internal host is allowed whatever is
  // remembered. Then a remembered answer for the same kind decides, and anything else asks.
  const struct {
    PermissionRequest request;
    PermissionAnswer answer;
  } cases[] = {
      // The internal hosts' camera and microphone need no question, whatever was answered.
      {asking(camera, SITE), PermissionAnswer::allow},
      {asking(PermissionKind::microphone, SITE), PermissionAnswer::allow},
      {remembering(asking(camera, SITE), camera, false), PermissionAnswer::allow},
      // Outside pages' camera: asked, then the answer holds.
      {asking(camera, OUTSIDE), PermissionAnswer::ask},
      {remembering(asking(camera, OUTSIDE), camera, true), PermissionAnswer::allow},
      {remembering(asking(camera, OUTSIDE), camera, false), PermissionAnswer::deny},
      // An answer about another kind says nothing about this one.
      {remembering(asking(camera, OUTSIDE), notifications, true), PermissionAnswer::ask},
      // Every other kind is asked on every page, the site's own included.
      {asking(notifications, SITE), PermissionAnswer::ask},
      {remembering(asking(notifications, SITE), notifications, true), PermissionAnswer::allow},
      {remembering(asking(notifications, SITE), notifications, false), PermissionAnswer::deny},
      {asking(PermissionKind::geolocation, SITE), PermissionAnswer::ask},
      {asking(PermissionKind::clipboard_read, OUTSIDE), PermissionAnswer::ask},
      {asking(PermissionKind::pointer_lock, OUTSIDE), PermissionAnswer::ask},
      {asking(PermissionKind::media_keys, OUTSIDE), PermissionAnswer::ask},
      {asking(PermissionKind::device_info, OUTSIDE), PermissionAnswer::ask},
      {asking(PermissionKind::storage_access, OUTSIDE), PermissionAnswer::ask},
      // What no kind names (screen capture), and pages without a real origin, stay with the view.
      {PermissionRequest{.other = true, .uri = OUTSIDE}, PermissionAnswer::leave_to_webview},
      {asking(camera, "data:text/html,<p>hi"), PermissionAnswer::leave_to_webview},
      {asking(notifications, "about:blank"), PermissionAnswer::leave_to_webview},
      {asking(notifications, ""), PermissionAnswer::leave_to_webview},
      {asking(notifications, "https://[broken/"), PermissionAnswer::leave_to_webview},
      {PermissionRequest{.uri = OUTSIDE}, PermissionAnswer::leave_to_webview},
  };
  for (const auto& c : cases) {
    // The URI goes into the failure message, because many rows share a kind and differ only in
    // page or memory.
    EXPECT_EQ(decide_permission_prompt(c.request), c.answer) << c.request.uri;
  }
}

// When both media flags are set, each kind needs its own answer. One allow still asks, two allows
// allow, and a deny for either denies.
TEST(PermissionPromptDecision, CameraAndMicrophoneTogetherNeedBothAllowedAndFallWithEither) {
  auto both = asking(PermissionKind::camera, OUTSIDE);
  both.microphone = true;
  EXPECT_EQ(decide_permission_prompt(both), PermissionAnswer::ask);
  // remembering works on copies, so both itself still has nothing remembered.
  auto one_allowed = remembering(both, PermissionKind::camera, true);
  EXPECT_EQ(decide_permission_prompt(one_allowed), PermissionAnswer::ask);
  EXPECT_EQ(decide_permission_prompt(remembering(one_allowed, PermissionKind::microphone, true)),
            PermissionAnswer::allow);
  EXPECT_EQ(decide_permission_prompt(remembering(one_allowed, PermissionKind::microphone, false)),
            PermissionAnswer::deny);
}

// The map must come back unchanged after serialising and parsing. It includes a loopback origin
// with a port, and both true and false answers.
TEST(RememberedAnswers, ReadBackWhatWasWritten) {
  const RememberedAnswers answers = {
      {"https://meet.example",
       {{PermissionKind::camera, true}, {PermissionKind::microphone, false}}},
      {"https://veskaro.ru", {{PermissionKind::notifications, true}}},
      {"http://127.0.0.1:8080", {{PermissionKind::geolocation, false}}},
  };
  const auto parsed = parse_remembered_answers(serialise_remembered_answers(answers));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(*parsed, answers);
}

// The parser is all or nothing: one bad entry rejects the whole file, and no good entries are
// kept. The top level must be an object with the single member origins. Each origin maps kind
// names such as storage-access to answer words such as allow. Booleans, unknown words and unknown
// kinds are rejected.
TEST(RememberedAnswers, AnythingButTheExactShapeIsRefusedWhole) {
  const char* files[] = {
      "",
      "{",
      "[]",
      R"({"origins": []})",
      R"({"origins": {}, "more": 1})",
      R"({"origins": {"https://a.example": "allow"}})",
      R"({"origins": {"https://a.example": {"camera": true}}})",
      R"({"origins": {"https://a.example": {"camera": "maybe"}}})",
      R"({"origins": {"https://a.example": {"teleport": "allow"}}})",
      // Storage access is asked each time, never kept.
      R"({"origins": {"https://a.example": {"storage-access": "allow"}}})",
      // Keys are canonical origins only.
      R"({"origins": {"https://A.example": {"camera": "allow"}}})",
      R"({"origins": {"https://a.example/": {"camera": "allow"}}})",
      R"({"origins": {"null": {"camera": "allow"}}})",
      R"({"origins": {"https://a.example": {"camera": "allow"}, "x": {}}})",
  };
  for (const char* text : files) {
    EXPECT_FALSE(parse_remembered_answers(text).ok()) << text;
  }
  // An empty origins object is valid and means nothing is remembered.
  EXPECT_TRUE(parse_remembered_answers(R"({"origins": {}})").ok());
}

TEST(PermissionOrigin, IsTheSerialisedOriginOrNothing) {
  // Scheme and host are lower-cased, the default port is dropped, and the path, query and fragment
  // are removed; a non-default port stays. Opaque or unparsable URIs give nullopt, which is why
  // nothing can be kept for them.
  EXPECT_EQ(permission_origin("HTTPS://Meet.Example:443/room?x#y"), "https://meet.example");
  EXPECT_EQ(permission_origin("https://xn--e1afmkfd.xn--p1ai:8443/"),
            "https://xn--e1afmkfd.xn--p1ai:8443");
  EXPECT_EQ(permission_origin("data:text/html,hi"), std::nullopt);
  EXPECT_EQ(permission_origin("about:blank"), std::nullopt);
  EXPECT_EQ(permission_origin("not a url"), std::nullopt);
}

// Each test gets a fresh temporary folder, removed afterwards, so one test's file cannot reach
// another.
class PermissionMemoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = veskaro::testing_support::make_temp_folder("veskaro-permissions");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }
  // In a profile folder the web view has not made yet.
  [[nodiscard]] std::string path() const {
    // The profile subfolder does not exist yet. remember succeeding in the next test shows that it
    // creates missing parent folders.
    return (folder_ / "profile" / std::string(PERMISSION_ANSWERS_FILE_NAME)).string();
  }
  fs::path folder_;
};

TEST_F(PermissionMemoryFile, AnswersOutliveTheProgramPerOriginAndKind) {
  {
    PermissionMemory memory(path());
    ASSERT_TRUE(memory
                    .remember("https://meet.example/room/1",
                              {PermissionKind::camera, PermissionKind::microphone}, true)
                    .ok());
    ASSERT_TRUE(
        memory.remember("https://veskaro.ru/news", {PermissionKind::notifications}, false).ok());
    // A later answer replaces an earlier one.
    ASSERT_TRUE(
        memory.remember("https://meet.example/other", {PermissionKind::microphone}, false).ok());
  }
  const PermissionMemory again(path());
  // Answers are kept per origin and per kind. The later microphone deny from another page of the
  // same origin replaces the earlier allow, while camera keeps its allow. http on the same host is
  // a separate origin.
  const AnswersByKind meet = {{PermissionKind::camera, true}, {PermissionKind::microphone, false}};
  EXPECT_EQ(again.answers_for("https://meet.example/any/page"), meet);
  EXPECT_EQ(again.answers_for("http://meet.example/"), AnswersByKind{}) << "another origin";
  // origins_answered lists the origins that gave one answer for a kind. The notifications deny
  // appears only under false.
  EXPECT_EQ(again.origins_answered(PermissionKind::notifications, false),
            std::vector<std::string>{"https://veskaro.ru"});
  EXPECT_TRUE(again.origins_answered(PermissionKind::notifications, true).empty());
}

TEST_F(PermissionMemoryFile, ABadFileRemembersNothingAndIsReplacedWhole) {
  fs::create_directories(fs::path(path()).parent_path());
  // The written text lacks its closing brace, so parsing fails. The memory starts empty, and its
  // next write replaces the file, so only the new answer is read back.
  std::ofstream(path()) << R"({"origins": {"https://meet.example": {"camera": "allow"}})";
  PermissionMemory memory(path());
  EXPECT_EQ(memory.answers_for("https://meet.example/"), AnswersByKind{});
  ASSERT_TRUE(memory.remember("https://a.example/", {PermissionKind::geolocation}, true).ok());
  const PermissionMemory again(path());
  EXPECT_EQ(again.answers_for("https://a.example/"),
            (AnswersByKind{{PermissionKind::geolocation, true}}));
}

TEST_F(PermissionMemoryFile, AnOversizedFileRemembersNothingAndIsReplacedWhole) {
  fs::create_directories(fs::path(path()).parent_path());
  {
    // Valid answers, then white space past the bound.
    std::ofstream out(path(), std::ios::binary);
    out << R"({"origins": {"https://meet.example": {"camera": "allow"}}})";
    // The answers are valid but padded with OWN_FILE_LIMIT_BYTES spaces, so the file exceeds the
    // size bound even though its content would parse, and it is ignored.
    out << std::string(veskaro::shell::detail::OWN_FILE_LIMIT_BYTES, ' ');
  }
  PermissionMemory memory(path());
  EXPECT_EQ(memory.answers_for("https://meet.example/"), AnswersByKind{});
  ASSERT_TRUE(memory.remember("https://a.example/", {PermissionKind::geolocation}, true).ok());
  // After the rewrite the file holds only the one new answer, far below the padded size.
  EXPECT_LT(fs::file_size(path()), std::uintmax_t{4096});
}

TEST_F(PermissionMemoryFile, NothingIsKeptForOpaqueOriginsOrStorageAccess) {
  PermissionMemory memory(path());
  // An opaque origin is refused with an error. A storage-access answer is accepted but not kept,
  // and since nothing was kept the file is never created.
  EXPECT_FALSE(memory.remember("data:text/html,hi", {PermissionKind::camera}, true).ok());
  EXPECT_TRUE(memory.remember("https://a.example/", {PermissionKind::storage_access}, true).ok());
  EXPECT_EQ(memory.answers_for("https://a.example/"), AnswersByKind{});
  EXPECT_FALSE(fs::exists(path())) << "nothing to write";
}

// domain_to_unicode converts only labels that decode as punycode and encode back to the same
// ASCII; any other label is left as written. An empty string gives an empty string, and IPv4
// addresses are untouched.
TEST(DomainToUnicode, ShowsValidPunycodeLabelsAndLeavesTheRest) {
  const struct {
    const char* ascii;
    const char* shown;
  } cases[] = {
      {"veskaro.ru", "veskaro.ru"},
      {"xn--e1afmkfd.xn--p1ai", "пример.рф"},
      {"www.xn--bcher-kva.example", "www.bücher.example"},
      // Not punycode, or punycode that would not come back the same: left as it is.
      {"xn--.example", "xn--.example"},
      // Plain ASCII dressed as punycode would read as another name.
      {"xn--veskaro-.ru", "xn--veskaro-.ru"},
      {"xn--E1AFMKFD.example", "xn--E1AFMKFD.example"},
      {"xn--ASCII-.example", "xn--ASCII-.example"},
      {"127.0.0.1", "127.0.0.1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url::domain_to_unicode(c.ascii), c.shown) << c.ascii;
  }
}

// displayed_origin shows the scheme, the Unicode host and any non-default port, without path or
// query, and an IPv6 host keeps its brackets. The prompt joins the requested kinds in the order
// given. For storage access it also names the requesting site, converted to Unicode the same way.
TEST(PermissionPromptText, NamesTheOriginAsReadAndWhatItWants) {
  EXPECT_EQ(displayed_origin("https://xn--e1afmkfd.xn--p1ai:8443/call?id=1"),
            "https://пример.рф:8443");
  EXPECT_EQ(displayed_origin("https://[::1]/"), "https://[::1]");
  EXPECT_EQ(permission_prompt_text("https://meet.example/room",
                                   {PermissionKind::camera, PermissionKind::microphone}),
            "https://meet.example запрашивает: камера, микрофон");
  EXPECT_EQ(permission_prompt_text("https://veskaro.ru/", {PermissionKind::notifications}),
            "https://veskaro.ru запрашивает: показ уведомлений");
  EXPECT_EQ(permission_prompt_text("https://veskaro.ru/", {PermissionKind::storage_access},
                                   "xn--e1afmkfd.xn--p1ai"),
            "https://veskaro.ru запрашивает: доступ сайта пример.рф к своим данным");
}

TEST(PermissionPromptText, NeverShowsAHostThatPassesForAnotherOrRunsOffTheBar) {
  // "vеskаrо.ru" with Cyrillic е, а, о reads as the site itself in Unicode.
  EXPECT_EQ(displayed_origin("https://xn--vskr-73d1a1e.ru/"), "https://xn--vskr-73d1a1e.ru");
  EXPECT_EQ(permission_prompt_text("https://veskaro.ru/", {PermissionKind::storage_access},
                                   "xn--vskr-73d1a1e.ru"),
            "https://veskaro.ru запрашивает: доступ сайта xn--vskr-73d1a1e.ru к своим данным");
  // Twenty repetitions make a host of over two hundred characters. The shown form keeps the
  // scheme, replaces the left part with an ellipsis and keeps the rightmost labels, all under 70
  // bytes.
  std::string long_host;
  for (int i = 0; i < 20; ++i) {
    long_host += "veskaro-ru.";
  }
  const auto shown = displayed_origin("https://" + long_host + "outside.example/");
  EXPECT_TRUE(shown.starts_with("https://\u2026")) << shown;
  EXPECT_TRUE(shown.ends_with(".outside.example")) << shown;
  EXPECT_LT(shown.size(), 70U) << shown;
}

}  // namespace
