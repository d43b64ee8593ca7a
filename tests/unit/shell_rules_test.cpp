// The shell's rules that every backend shares: page-call checks, new-window answers and where
// downloads go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "downloads.hpp"
#include "new_window.hpp"
#include "page_channel.hpp"

namespace {

using namespace veskaro::shell;
using namespace std::string_literals;

// make_page_call checks every input before it builds a call. The document identity must be exactly
// 32 lowercase hexadecimal characters. The command must be non-empty, free of NUL and at most
// MAX_COMMAND_NAME_BYTES long, and the arguments at most MAX_ARGUMENTS_BYTES. A bad input is
// refused with invalid_argument and is never cut down to fit.
TEST(PageCall, RefusesMalformedNamesAndOversizedArgumentsInsteadOfCuttingThem) {
  const std::string document = "0123456789abcdef0123456789abcdef";
  // The string literal suffix keeps the NUL and the text after it in the command. A plain
  // character pointer would end the name at the NUL.
  const struct {
    const char* name;
    std::string command;
    std::size_t args_bytes;
    bool accepted;
    // This default lets most rows leave out the identity; only the identity rows give a fifth
    // value.
    std::string document = "0123456789abcdef0123456789abcdef";
  } cases[] = {
      {"ordinary", "window:title", 4, true},
      {"no document identity", "window:title", 4, false, ""},
      {"identity too short", "window:title", 4, false, document.substr(1)},
      {"identity too long", "window:title", 4, false, document + "0"},
      {"identity not lowercase hexadecimal", "window:title", 4, false,
       "0123456789ABCDEF0123456789abcdef"},
      {"NUL inside the name", "opener:open_url\0x"s, 4, false},
      {"empty name", "", 4, false},
      {"name at the bound", std::string(detail::MAX_COMMAND_NAME_BYTES, 'a'), 4, true},
      {"name over the bound", std::string(detail::MAX_COMMAND_NAME_BYTES + 1, 'a'), 4, false},
      {"arguments at the bound", "path:join", commands::MAX_ARGUMENTS_BYTES, true},
      {"arguments over the bound", "path:join", commands::MAX_ARGUMENTS_BYTES + 1, false},
  };
  for (const auto& c : cases) {
    // The arguments are just spaces of the given length, since only their size is checked here.
    const auto call = detail::make_page_call("https://veskaro.ru", c.document, c.command,
                                             std::string(c.args_bytes, ' '));
    EXPECT_EQ(call.ok(), c.accepted) << c.name;
    // An accepted call must carry the command and document exactly as given.
    if (call) {
      EXPECT_EQ(call->command, c.command) << c.name;
      EXPECT_EQ(call->document, c.document) << c.name;
    } else {
      EXPECT_EQ(call.error().kind, ErrorKind::invalid_argument) << c.name;
    }
  }
}

TEST(PageChannelScript, CarriesTheEnginePostExactlyOnce) {
  // The engine's post function name is placed in the script. Its first and last positions must be
  // equal, so it occurs once, and it must be found at all.
  const auto script = detail::page_channel_script("NATIVE_POST");
  EXPECT_EQ(script.find("NATIVE_POST"), script.rfind("NATIVE_POST"));
  EXPECT_NE(script.find("NATIVE_POST"), std::string::npos);
}

// native_reply_message builds one line of JSON with its keys in sorted order. The id is written as
// a number, up to the largest 64-bit unsigned value. The answer is either ok true with the value
// parsed as JSON, or ok false with the error text. Text that is not JSON becomes null instead of
// failing the reply, and invalid UTF-8 in an error is replaced, not copied.
TEST(NativeReply, CarriesTheIdTheDocumentAndTheParsedValueOrTheErrorAsOneLineOfJson) {
  const Result<std::string> refused = Error{ErrorKind::not_allowed, "not here"};
  const struct {
    const char* name;
    const char* id;
    Result<std::string> answer;
    std::string expected;
  } cases[] = {
      {"value", "7", std::string(R"({"a": [1, 2]})"),
       R"({"document":"d","id":7,"kind":"veskaro-native-reply","ok":true,"value":{"a":[1,2]}})"},
      {"not JSON", "8", std::string("{oops"),
       R"({"document":"d","id":8,"kind":"veskaro-native-reply","ok":true,"value":null})"},
      {"error", "9", refused,
       R"({"document":"d","error":"not here","id":9,"kind":"veskaro-native-reply","ok":false})"},
      {"error not UTF-8", "18446744073709551615",
       Result<std::string>(Error{ErrorKind::platform, "a\xff"}),
       "{\"document\":\"d\",\"error\":\"a\xef\xbf\xbd\",\"id\":18446744073709551615,"
       "\"kind\":\"veskaro-native-reply\",\"ok\":false}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::native_reply_message(c.id, "d", c.answer), c.expected) << c.name;
  }
}

// answer_new_window_request parses the address first. Empty or unparsable text is denied without
// calling the handler. A parsed address reaches the handler normalised, as the lower-case scheme
// the handler checks for shows.
TEST(NewWindowAnswer, DeniesUnparsableAddressesWithoutAskingTheApplication) {
  int asked = 0;
  const NewWindowHandler handler = [&](const url::Url& url) -> NewWindowAnswer {
    ++asked;
    EXPECT_EQ(url.href(), "https://veskaro.ru/x");
    return NewWindowDeny{};
  };
  EXPECT_TRUE(std::holds_alternative<NewWindowDeny>(
      detail::answer_new_window_request(handler, "http://[::1")));
  EXPECT_TRUE(
      std::holds_alternative<NewWindowDeny>(detail::answer_new_window_request(handler, "")));
  EXPECT_EQ(asked, 0);
  (void)detail::answer_new_window_request(handler, "HTTPS://veskaro.ru/x");
  EXPECT_EQ(asked, 1);
  // Without a handler the web view does what it would by default.
  EXPECT_TRUE(std::holds_alternative<NewWindowAllow>(
      detail::answer_new_window_request(NewWindowHandler{}, "https://veskaro.ru/")));
}

// safe_download_name keeps only the text after the last slash or backslash. When that is empty or
// '..' it falls back to download, and a leading dot stays part of the name.
TEST(DownloadNames, KeepOnlyTheLastComponent) {
  const struct {
    const char* suggested;
    const char* saved;
  } cases[] = {
      {"report.pdf", "report.pdf"}, {"../../etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},     {"", "download"},
      {"..", "download"},           {"dir/", "download"},
      {".hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::safe_download_name(c.suggested), c.saved) << c.suggested;
  }
}

TEST(DownloadNames, TooLongAreShortenedToFitKeepingTheExtensionAndWholeCharacters) {
  using detail::MAX_DOWNLOAD_NAME_BYTES;
  const std::string cyrillic = "отчёт";  // two bytes a letter
  const struct {
    const char* name;
    std::string suggested;
    std::string saved;
  } cases[] = {
      {"fits", std::string(MAX_DOWNLOAD_NAME_BYTES, 'a'),
       std::string(MAX_DOWNLOAD_NAME_BYTES, 'a')},
      {"one byte over", std::string(MAX_DOWNLOAD_NAME_BYTES - 3, 'a') + ".pdf",
       std::string(MAX_DOWNLOAD_NAME_BYTES - 4, 'a') + ".pdf"},
      {"far over", std::string(300, 'b') + ".tar.gz",
       std::string(MAX_DOWNLOAD_NAME_BYTES - 3, 'b') + ".gz"},
      {"no extension", std::string(300, 'c'), std::string(MAX_DOWNLOAD_NAME_BYTES, 'c')},
      {"an overlong extension is cut with the rest", "a." + std::string(300, 'x'),
       "a." + std::string(MAX_DOWNLOAD_NAME_BYTES - 2, 'x')},
      {"a leading dot is no extension", "." + std::string(300, 'h'),
       "." + std::string(MAX_DOWNLOAD_NAME_BYTES - 1, 'h')},
      // 1 + 2 * 100 bytes: the cut at 196 falls inside a letter, which goes whole.
      {"never half a letter",
       "a" +
           [&] {
             std::string s;
             for (int i = 0; i < 100; ++i)
               s += "ё";
             return s;
           }() +
           ".pdf",
       "a" +
           [&] {
             std::string s;
             for (int i = 0; i < 97; ++i)
               s += "ё";
             return s;
           }() +
           ".pdf"},
      {"through the saved name", "../" + std::string(250, 'd') + ".txt",
       std::string(MAX_DOWNLOAD_NAME_BYTES - 4, 'd') + ".txt"},
  };
  for (const auto& c : cases) {
    // The bound check also covers rows whose expected text is itself worked out from the bound.
    const auto saved = detail::safe_download_name(c.suggested);
    EXPECT_EQ(saved, c.saved) << c.name;
    EXPECT_LE(saved.size(), MAX_DOWNLOAD_NAME_BYTES) << c.name;
  }
  // A short name with two-byte letters passes through fit_download_name unchanged.
  EXPECT_EQ(detail::fit_download_name(cyrillic + ".txt"), cyrillic + ".txt");
}

// unique_download_path asks exists and, while a path is taken, puts ' (n)' before the last
// extension, counting n up from 1. report.pdf skips the taken (1) and gets (2), and a name without
// an extension gets the suffix at its end.
TEST(DownloadPaths, NeverReuseAnExistingEntry) {
#if defined(_WIN32)
  GTEST_SKIP() << "the expected texts are POSIX paths";
#endif
  const std::set<std::string> taken = {"/d/report.pdf", "/d/report (1).pdf", "/d/notes",
                                       "/d/.profile", "/d/archive.tar.gz"};
  // The callback stands in for the file system, so this test checks only how names are made.
  const auto exists = [&](const std::string& path) { return taken.contains(path); };
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"new.txt", "/d/new.txt"},
      {"report.pdf", "/d/report (2).pdf"},
      {"notes", "/d/notes (1)"},
      {".profile", "/d/.profile (1)"},  // a leading dot is part of the name, not an extension
      {"archive.tar.gz", "/d/archive.tar (1).gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::unique_download_path("/d", c.name, exists), c.path) << c.name;
  }
}

// Without a callback the real folder is checked. A link whose target is missing still takes its
// name, so links are not followed, and the link itself is left in place.
TEST(DownloadPaths, ADanglingLinkCountsAsTaken) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  const auto folder =
      std::filesystem::temp_directory_path() / ("veskaro-downloads-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.txt");
  EXPECT_EQ(detail::unique_download_path(folder.string(), "dangling.txt"),
            (folder / "dangling (1).txt").string());
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.txt"));
  std::filesystem::remove_all(folder);
}

// DownloadTracker calls the handler once at the start, where it may change the destination or
// refuse, and once at the end however many finish notices arrive. Success is reported only when no
// failure came before the finish.
TEST(DownloadTracker, ReportsOneEndAndSuccessOnlyWithoutFailureOrCancel) {
  struct Seen {
    int requested = 0;
    int finished = 0;
    bool success = false;
  };
  // The handler adds .chosen to the destination, so start's return value shows that the handler's
  // change is passed back.
  const auto handler_for = [](Seen& seen, bool allow) -> DownloadHandler {
    return [&seen, allow](const WebviewInfo& webview, DownloadEvent& event) {
      EXPECT_EQ(webview.label, "main");
      if (auto* requested = std::get_if<DownloadRequested>(&event)) {
        ++seen.requested;
        requested->destination += ".chosen";
        return allow;
      }
      ++seen.finished;
      seen.success = std::get<DownloadFinished>(event).success;
      return true;
    };
  };
  {
    Seen seen;
    detail::DownloadTracker tracker("main", handler_for(seen, true));
    EXPECT_EQ(tracker.start("https://veskaro.ru/f", "/d/f"),
              std::optional<std::string>("/d/f.chosen"));
    tracker.finish("https://veskaro.ru/f", "/d/f.chosen");
    // The repeated finish must not give a second end report.
    tracker.finish("https://veskaro.ru/f", "/d/f.chosen");
    EXPECT_EQ(seen.finished, 1);
    EXPECT_TRUE(seen.success);
  }
  {
    Seen seen;
    detail::DownloadTracker tracker("main", handler_for(seen, true));
    (void)tracker.start("https://veskaro.ru/f", "/d/f");
    tracker.fail();  // engines report a failure and then a finish
    // The finish comes after the failure, and the earlier fail still keeps success false.
    tracker.finish("https://veskaro.ru/f", std::nullopt);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_FALSE(seen.success);
  }
  {
    Seen seen;
    detail::DownloadTracker tracker("main", handler_for(seen, false));
    // A refusing handler makes start return nullopt, and the later finish reports no success.
    EXPECT_EQ(tracker.start("https://veskaro.ru/f", "/d/f"), std::nullopt);
    tracker.finish("https://veskaro.ru/f", "/d/f");
    EXPECT_FALSE(seen.success);
  }
}

}  // namespace
