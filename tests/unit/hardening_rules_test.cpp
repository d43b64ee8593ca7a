// Pure rules that keep pages from overwhelming the system: the outside launch limit, mail
// attachment fields and the length of diagnostic lines.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "downloads.hpp"
#include "policy/mailto.hpp"
#include "policy/outside_launches.hpp"
#include "veskaro/shell/diagnostics.hpp"

namespace {

using namespace veskaro;
using std::chrono::milliseconds;

TEST(OutsideLaunchLimit, ABurstThenOneASecondWithRefusalsSummarised) {
  struct Step {
    int at_ms;
    bool launch;
    std::optional<RefusalLine> report;
  };
  const auto named = [](std::size_t before) { return RefusalLine{true, before}; };
  const auto count = [](std::size_t before) { return RefusalLine{false, before}; };
  const std::vector<Step> steps = {
      {0, true, std::nullopt},
      {0, true, std::nullopt},
      {0, true, std::nullopt},
      {0, false, named(0)},
      {10, false, std::nullopt},
      {999, false, std::nullopt},
      // One second after the start, one launch is earned; the two silent refusals are counted.
      {1000, true, count(2)},
      {1001, false, named(0)},
      {1500, false, std::nullopt},
      {1900, false, std::nullopt},
      {2001, true, count(2)},
      {2002, false, named(0)},
      // Within a second of a line, refusals are only counted, for the next line.
      {2100, false, std::nullopt},
      {2500, false, std::nullopt},
      {3001, true, count(2)},
      {3001, false, named(0)},
      // A long quiet spell fills the burst again, never beyond it.
      {60000, true, std::nullopt},
      {60000, true, std::nullopt},
      {60000, true, std::nullopt},
      {60000, false, named(0)},
  };
  OutsideLaunchLimit limit;
  const OutsideLaunchLimit::Clock::time_point start{};
  for (const auto& step : steps) {
    const auto verdict = limit.decide(start + milliseconds(step.at_ms), std::nullopt);
    EXPECT_EQ(verdict.launch, step.launch) << step.at_ms;
    ASSERT_EQ(verdict.report.has_value(), step.report.has_value()) << step.at_ms;
    if (step.report) {
      EXPECT_EQ(verdict.report->names_this, step.report->names_this) << step.at_ms;
      EXPECT_EQ(verdict.report->unreported_before, step.report->unreported_before) << step.at_ms;
    }
  }
}

TEST(OutsideLaunchLimit, EachRecentPressAllowsOneLaunchBesidesTheBurst) {
  OutsideLaunchLimit limit;
  const OutsideLaunchLimit::Clock::time_point start{};
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  const struct {
    int at_ms;
    std::optional<int> press_ms;
    bool launch;
  } steps[] = {
      // One click that asks for many: the press lets one through, then the burst.
      {10, 0, true},
      {10, 0, true},
      {10, 0, true},
      {10, 0, true},
      {10, 0, false},
      // Every new press allows one, however fast the clicks come.
      {20, 15, true},
      {30, 25, true},
      {40, 35, true},
      {40, 35, false},
      // A press too long ago, or one from the future, allows nothing.
      {5200, std::nullopt, true},
      {5200, std::nullopt, true},
      {5200, std::nullopt, true},
      {5200, 100, false},
      {5200, 9000, false},
  };
  for (const auto& s : steps) {
    const auto press = s.press_ms ? std::optional(at(*s.press_ms)) : std::nullopt;
    EXPECT_EQ(limit.decide(at(s.at_ms), press).launch, s.launch) << s.at_ms;
  }
}

TEST(MailtoAttachments, AttachmentFieldsAreDroppedInAnyCaseAndTheRestKept) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"mailto:team@outside.example?attach=/etc/passwd", "mailto:team@outside.example"},
      {"mailto:a@b.example?subject=hi&Attach=/etc/passwd&body=x",
       "mailto:a@b.example?subject=hi&body=x"},
      {"mailto:a@b.example?ATTACHMENT=%2Fetc%2Fshadow", "mailto:a@b.example"},
      // Percent-escaped names are what a mail program decodes to.
      {"mailto:a@b.example?%61ttach=/x&%41TTACHMENT=/y&cc=c@d.example",
       "mailto:a@b.example?cc=c@d.example"},
      {"mailto:a@b.example?attach", "mailto:a@b.example"},
      // Only whole names count.
      {"mailto:a@b.example?attachments=1&xattach=2", "mailto:a@b.example?attachments=1&xattach=2"},
      {"mailto:a@b.example?subject=attach%3D/etc/passwd",
       "mailto:a@b.example?subject=attach%3D/etc/passwd"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      // Other schemes are not mail programs' business.
      {"https://outside.example/?attach=/etc/passwd",
       "https://outside.example/?attach=/etc/passwd"},
  };
  for (const auto& c : cases) {
    const auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(without_mailto_attachments(*parsed).href(), c.expected) << c.address;
  }
}

TEST(ShortenForReport, KeepsTheStartAndMarksTheCutOnACharacterBoundary) {
  const std::string exact(shell::MAX_REPORTED_TEXT_BYTES, 'a');
  EXPECT_EQ(shell::shorten_for_report(exact), exact);
  EXPECT_EQ(shell::shorten_for_report(""), "");

  const std::string long_text = exact + "b";
  const auto cut = shell::shorten_for_report(long_text);
  EXPECT_EQ(cut.size(), shell::MAX_REPORTED_TEXT_BYTES);
  EXPECT_TRUE(cut.ends_with(shell::REPORT_CUT_MARK));
  EXPECT_TRUE(long_text.starts_with(cut.substr(0, cut.size() - shell::REPORT_CUT_MARK.size())));

  // Two-byte letters: the cut never splits one.
  std::string cyrillic;
  while (cyrillic.size() < 2 * shell::MAX_REPORTED_TEXT_BYTES) {
    cyrillic += "ж";
  }
  cyrillic = "x" + cyrillic;  // puts the letters off the even byte positions
  const auto cut_letters = shell::shorten_for_report(cyrillic);
  EXPECT_LE(cut_letters.size(), shell::MAX_REPORTED_TEXT_BYTES);
  const auto kept = cut_letters.substr(0, cut_letters.size() - shell::REPORT_CUT_MARK.size());
  EXPECT_EQ((kept.size() - 1) % 2, 0U);
  EXPECT_TRUE(cyrillic.starts_with(kept));
}

TEST(DownloadFolder, TheConfiguredFolderElseDownloadsInHomeNeverHomeItself) {
#if defined(_WIN32)
  GTEST_SKIP() << "the expected texts are POSIX paths";
#endif
  const struct {
    std::optional<std::string_view> configured;
    const char* expected;
  } cases[] = {
      {"/home/u/Загрузки", "/home/u/Загрузки"},
      {std::nullopt, "/home/u/Downloads"},
      {"", "/home/u/Downloads"},
      // The desktop's way of switching a folder off is to set it to the home folder.
      {"/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u/Downloads"},
      {"/home/u/./", "/home/u/Downloads"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::detail::download_folder(c.configured, "/home/u"), c.expected)
        << c.configured.value_or("(none)");
  }
  EXPECT_EQ(shell::detail::download_folder("/home/u", "/home/u/"), "/home/u/Downloads");
}

TEST(AutomaticDownloadGate, OneOnItsOwnPerPeriodThenOnePerRecentUserAction) {
  using shell::detail::AutomaticDownloadGate;
  using shell::detail::DownloadGateVerdict;
  constexpr int PERIOD_MS = 60'000;
  enum class Step : std::uint8_t { download, act };
  const struct {
    Step step;
    int at_ms;
    DownloadGateVerdict expected;  // for downloads
  } steps[] = {
      {Step::download, 0, DownloadGateVerdict::allow},
      {Step::download, 1, DownloadGateVerdict::refuse_and_report},
      {Step::download, 2, DownloadGateVerdict::refuse},
      {Step::download, 3, DownloadGateVerdict::refuse},
      // A press allows one more, and a new refusal run gets its line.
      {Step::act, 100, {}},
      {Step::download, 200, DownloadGateVerdict::allow},
      {Step::download, 201, DownloadGateVerdict::refuse_and_report},
      // A press too long ago allows nothing.
      {Step::act, 1000, {}},
      {Step::download, 1000 + 5001, DownloadGateVerdict::refuse},
      // Thirty documents in twenty seconds: still nothing on their own.
      {Step::download, 20'000, DownloadGateVerdict::refuse},
      {Step::download, PERIOD_MS - 1, DownloadGateVerdict::refuse},
      // Once the period has gone by, one more on its own, counted from then.
      {Step::download, PERIOD_MS, DownloadGateVerdict::allow},
      {Step::download, PERIOD_MS + 1, DownloadGateVerdict::refuse_and_report},
      {Step::download, 2 * PERIOD_MS - 1, DownloadGateVerdict::refuse},
      {Step::download, 2 * PERIOD_MS, DownloadGateVerdict::allow},
  };
  AutomaticDownloadGate gate;
  const AutomaticDownloadGate::Clock::time_point start{};
  for (const auto& s : steps) {
    const auto when = start + milliseconds(s.at_ms);
    if (s.step == Step::act) {
      gate.user_acted(when);
    } else {
      EXPECT_EQ(gate.decide(when), s.expected) << s.at_ms;
    }
  }
}

}  // namespace
