#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "veskaro/shell/version.hpp"

namespace {

using veskaro::shell::SemanticVersion;

struct GoodVersion {
  const char* text;
  std::uint64_t major, minor, patch;
  const char* pre_release;
  const char* build;
};

TEST(SemanticVersion, ParsesValidVersionsAndRoundTrips) {
  const GoodVersion cases[] = {
      {"2.0.1", 2, 0, 1, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},  // build metadata may have leading zeros
      {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = SemanticVersion::parse(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->major, c.major);
    EXPECT_EQ(parsed->minor, c.minor);
    EXPECT_EQ(parsed->patch, c.patch);
    EXPECT_EQ(parsed->pre_release, c.pre_release);
    EXPECT_EQ(parsed->build_metadata, c.build);
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(SemanticVersion, RejectsMalformedVersions) {
  const char* cases[] = {
      "",           "1",
      "1.0",        "1.0.0.0",
      "01.0.0",     "1.00.0",
      "1.0.03",     "v1.0.0",
      " 1.0.0",     "1.0.0 ",
      "1.0.0-",     "1.0.0+",
      "1.0.0-a..b", "1.0.0-01",
      "1.0.0-a_b",  "1.0.0+a..b",
      "1..0",       "-1.0.0",
      "1.0.x",      "1.0.0-é",
      "a.b.c",      "18446744073709551616.0.0",
      "1.0.0+a+b",
  };
  for (const auto* text : cases) {
    EXPECT_FALSE(SemanticVersion::parse(text).ok()) << text;
  }
}

TEST(SemanticVersion, ShippedVersionHasNoFourthComponent) {
  const auto parsed = SemanticVersion::parse(veskaro::APP_VERSION);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->pre_release, "");
  EXPECT_EQ(parsed->build_metadata, "");
  EXPECT_EQ(parsed->to_string(), veskaro::APP_VERSION);
}

}  // namespace
