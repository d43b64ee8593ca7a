/*
 * Checks the semantic-version validator against strings it must accept and strings it must reject,
 * and checks that the version the program ships with passes and has no pre-release or build part.
 */
#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "veskaro/shell/version.hpp"

namespace {

using veskaro::shell::check_semantic_version;

// The largest case is the maximum 64-bit unsigned value, so numeric parts up to that size must
// pass.
TEST(SemanticVersion, AcceptsValidVersions) {
  const char* cases[] = {
      "2.0.1",
      "0.0.0",
      "10.20.30",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-0.3.7",
      "1.0.0-x-y-z.--",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0+001",  // build metadata may have leading zeros
      "18446744073709551615.0.0",
  };
  for (const auto* text : cases) {
    const auto checked = check_semantic_version(text);
    EXPECT_TRUE(checked) << text << ": " << (checked ? "" : checked.error().message);
  }
}

// Refused here: leading zeros, empty identifiers, stray spaces, a 'v' prefix, non-ASCII text, a
// second '+', and a major number one past the 64-bit maximum.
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
    const auto checked = check_semantic_version(text);
    ASSERT_FALSE(checked) << text;
    // Failing is not enough: each must fail as invalid_argument.
    EXPECT_EQ(checked.error().kind, veskaro::shell::ErrorKind::invalid_argument) << text;
  }
}

TEST(SemanticVersion, ShippedVersionIsPlainMajorMinorPatch) {
  const auto checked = check_semantic_version(veskaro::APP_VERSION);
  EXPECT_TRUE(checked) << (checked ? "" : checked.error().message);
  EXPECT_EQ(veskaro::APP_VERSION.find_first_of("-+"), std::string_view::npos);
}

}  // namespace
