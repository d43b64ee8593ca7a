#include <gtest/gtest.h>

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

constexpr std::uint64_t MB = 1'000'000;

TEST(DownloadStrip, SumsTheRunningDownloads) {
  struct Case {
    const char* name;
    std::vector<DownloadAmount> running;
    bool visible;
    std::optional<double> fraction;
    std::string text;
  };
  const Case cases[] = {
      {"nothing runs: hidden", {}, false, std::nullopt, ""},
      {"one with a known size", {{MB, 4 * MB}}, true, 0.25, "1.0 MB of 4.0 MB, 25%"},
      {"two summed", {{MB, 2 * MB}, {2 * MB, 6 * MB}}, true, 0.375, "3.0 MB of 8.0 MB, 37%"},
      {"one size unknown: all unknown",
       {{MB, 2 * MB}, {1'500'000, std::nullopt}},
       true,
       std::nullopt,
       "2.5 MB"},
      {"not started", {{0, 3 * MB}}, true, 0.0, "0.0 MB of 3.0 MB, 0%"},
      {"complete", {{3 * MB, 3 * MB}}, true, 1.0, "3.0 MB of 3.0 MB, 100%"},
      {"more than announced stops at its own size",
       {{5 * MB, 4 * MB}, {0, 5 * MB}},
       true,
       0.5,
       "5.0 MB of 10.0 MB, 50%"},
      {"an empty file is done", {{0, 0}}, true, 1.0, "0.0 MB of 0.0 MB, 100%"},
      {"percent rounds down until done", {{999, 1000}}, true, 0.999, "0.0 MB of 0.0 MB, 99%"},
  };
  for (const auto& c : cases) {
    const auto strip = summarise_downloads(c.running);
    EXPECT_EQ(strip.visible, c.visible) << c.name;
    ASSERT_EQ(strip.fraction.has_value(), c.fraction.has_value()) << c.name;
    if (c.fraction) {
      EXPECT_DOUBLE_EQ(*strip.fraction, *c.fraction) << c.name;
    }
    EXPECT_EQ(strip.text, c.text) << c.name;
  }
}

TEST(DownloadStrip, MegabytesRoundToTheNearestTenth) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.0 MB"},         {49'999, "0.0 MB"},         {50'000, "0.1 MB"},
      {1'250'000, "1.3 MB"}, {999'999'999, "1000.0 MB"}, {12'345'678'901, "12345.7 MB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(format_megabytes(bytes), text) << bytes;
  }
}

TEST(DownloadNotices, CarryTheFilesNameAndTheReason) {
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
