/*
 * Tests how running downloads are summed into a strip with a visibility flag, an optional fraction
 * and a Russian text; how byte counts become megabytes with a decimal comma; that the text ignores
 * the process locale; and the summary and body of finished and failed download notices. Each table
 * is checked in a loop that tags every failure with its case.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "download_progress.hpp"

namespace {

using veskaro::shell::detail::DownloadAmount;
using veskaro::shell::detail::failed_download_notice;
using veskaro::shell::detail::finished_download_notice;
using veskaro::shell::detail::format_megabytes;
using veskaro::shell::detail::summarise_downloads;

// Megabytes are decimal here, 10^6 bytes, so 1'250'000 bytes is 1.25 MB.
constexpr std::uint64_t MB = 1'000'000;

TEST(DownloadStrip, SumsTheRunningDownloads) {
  struct Case {
    const char* name;
    std::vector<DownloadAmount> running;
    bool visible;
    std::optional<double> fraction;
    std::string text;
  };
  // Worked case: 1 of 2 MB plus 2 of 6 MB gives 3/8 = 0.375, shown as 37 % because percent rounds
  // down. One unknown total removes the fraction and shows only bytes received. A download past
  // its announced size counts its received bytes as its size, so 5 of 4 plus 0 of 5 becomes 5 of
  // 10, which is 0.5. A 0 of 0 file counts as done.
  const Case cases[] = {
      {"nothing runs: hidden", {}, false, std::nullopt, ""},
      {"one with a known size",
       {{700'000, 4 * MB, "отчёт.pdf"}},
       true,
       0.175,
       "отчёт.pdf — 0,7 МБ из 4,0 МБ, 17 %"},
      {"before it has a name, the amounts alone",
       {{MB, 4 * MB, ""}},
       true,
       0.25,
       "1,0 МБ из 4,0 МБ, 25 %"},
      {"two summed and counted",
       {{MB, 2 * MB, "a.bin"}, {2 * MB, 6 * MB, "b.bin"}},
       true,
       0.375,
       "Загрузок: 2 — 3,0 МБ из 8,0 МБ, 37 %"},
      {"one size unknown: all unknown",
       {{MB, 2 * MB, "a.bin"}, {1'500'000, std::nullopt, "b.bin"}},
       true,
       std::nullopt,
       "Загрузок: 2 — 2,5 МБ"},
      {"unknown size of one",
       {{1'500'000, std::nullopt, "поток"}},
       true,
       std::nullopt,
       "поток — 1,5 МБ"},
      {"not started", {{0, 3 * MB, ""}}, true, 0.0, "0,0 МБ из 3,0 МБ, 0 %"},
      {"complete", {{3 * MB, 3 * MB, ""}}, true, 1.0, "3,0 МБ из 3,0 МБ, 100 %"},
      {"more than announced stops at its own size",
       {{5 * MB, 4 * MB, ""}, {0, 5 * MB, ""}},
       true,
       0.5,
       "Загрузок: 2 — 5,0 МБ из 10,0 МБ, 50 %"},
      {"an empty file is done", {{0, 0, ""}}, true, 1.0, "0,0 МБ из 0,0 МБ, 100 %"},
      {"percent rounds down until done", {{999, 1000, ""}}, true, 0.999, "0,0 МБ из 0,0 МБ, 99 %"},
  };
  for (const auto& c : cases) {
    const auto strip = summarise_downloads(c.running);
    EXPECT_EQ(strip.visible, c.visible) << c.name;
    // Presence is compared first, so the fraction is dereferenced only when both sides have one.
    ASSERT_EQ(strip.fraction.has_value(), c.fraction.has_value()) << c.name;
    if (c.fraction) {
      // EXPECT_DOUBLE_EQ tolerates a few units in the last place, since values such as 0.175 are
      // not exact in binary.
      EXPECT_DOUBLE_EQ(*strip.fraction, *c.fraction) << c.name;
    }
    EXPECT_EQ(strip.text, c.text) << c.name;
  }
}

TEST(DownloadStrip, MegabytesRoundToTheNearestTenthWithADecimalComma) {
  // Rounding goes to the nearest tenth: 49'999 bytes is 0.049999, which gives 0,0, while 50'000
  // gives 0,1 and 1'250'000 rounds up to 1,3. No digit grouping appears even past a thousand.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0,0 МБ"},         {49'999, "0,0 МБ"},         {50'000, "0,1 МБ"},
      {1'250'000, "1,3 МБ"}, {999'999'999, "1000,0 МБ"}, {12'345'678'901, "12345,7 МБ"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(format_megabytes(bytes), text) << bytes;
  }
}

TEST(DownloadStrip, TextIsTheSameWhateverTheProcessLocale) {
  // A locale with a decimal comma and digit grouping of its own must change nothing.
  const std::vector<DownloadAmount> running = {{1'234'567'890, 9'876'543'210, "big.iso"}};
  const auto before = summarise_downloads(running).text;
  // Passing null only queries the locale. The name is copied because a later setlocale call may
  // overwrite the returned text.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
    // A locale missing from the machine makes setlocale return null and is skipped.
    if (std::setlocale(LC_ALL, name) != nullptr) {
      EXPECT_EQ(summarise_downloads(running).text, before) << name;
    }
  }
  std::setlocale(LC_ALL, saved.c_str());
  // 1'234'567'890 of 9'876'543'210 is about 12.5 %, which rounds down to 12.
  EXPECT_EQ(before, "big.iso — 1234,6 МБ из 9876,5 МБ, 12 %");
}

TEST(DownloadNotices, CarryTheFilesNameAndTheReason) {
  // Only the last component of the path becomes the body.
  const auto done = finished_download_notice("/home/u/Downloads/report (1).pdf");
  EXPECT_EQ(done.summary, "Файл загружен");
  EXPECT_EQ(done.body, "report (1).pdf");

  const auto failed = failed_download_notice("archive.bin", "Connection reset");
  EXPECT_EQ(failed.summary, "Не удалось загрузить файл");
  EXPECT_EQ(failed.body, "archive.bin: Connection reset");
  // Before the engine named a file, the reason alone.
  EXPECT_EQ(failed_download_notice("", "Not Found").body, "Not Found");
}

}  // namespace
