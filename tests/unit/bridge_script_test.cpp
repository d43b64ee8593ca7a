/*
 * Checks the bridge script against its source and its filling rules. The embedded template must
 * equal window/bridge_script.js byte for byte and hold each placeholder once. Filled for this
 * build, it must carry the internal hosts, version and OS name with nothing else changed. Smaller
 * table tests pin render_host_array's quoting and escaping, replace_all's left-to-right
 * non-overlapping scan, and fill_bridge_template's order of hosts, then version, then OS.
 */
#include "window/bridge_script.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "config/platform.hpp"
#include "policy/internal_hosts.hpp"

namespace veskaro {
namespace {

// Counts non-overlapping hits, because each search resumes past the whole needle: "aa" in "aaaa"
// counts 2, not 3.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The path is resolved under VESKARO_SOURCE_DIR, so the comparison is against the source tree. It
// is read in binary so CR LF line ends arrive unchanged. A missing file records a failure and
// yields an empty string, which the caller's ASSERT_FALSE then stops on.
std::string read_source_file(const std::filesystem::path& relative) {
  const std::filesystem::path path = std::filesystem::path(VESKARO_SOURCE_DIR) / relative;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The embedding step must neither drop nor convert anything (CR LF line ends included).
TEST(BridgeTemplate, IsTheScriptFileByteForByte) {
  const std::string file = read_source_file("window/bridge_script.js");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(BRIDGE_SCRIPT.size(), file.size());
  // Both iterators at their ends means the contents match. Otherwise the offset into BRIDGE_SCRIPT
  // names the first differing byte.
  const auto [in_embedded, in_file] = std::ranges::mismatch(BRIDGE_SCRIPT, file);
  EXPECT_TRUE(in_embedded == BRIDGE_SCRIPT.end() && in_file == file.end())
      << "the embedded template differs from window/bridge_script.js from byte "
      << in_embedded - BRIDGE_SCRIPT.begin();
}

// The size arithmetic in FilledForThisBuildHasHostsVersionAndOsAndNoPlaceholder holds only if each
// placeholder appears exactly once.
TEST(BridgeTemplate, HoldsEachPlaceholderOnce) {
  for (const auto placeholder : {HOSTS_PLACEHOLDER, VERSION_PLACEHOLDER, OS_PLACEHOLDER}) {
    EXPECT_EQ(count_of(BRIDGE_SCRIPT, placeholder), 1u) << placeholder;
  }
}

TEST(BridgeScript, FilledForThisBuildHasHostsVersionAndOsAndNoPlaceholder) {
  const std::string script = build_bridge_script(APP_VERSION);
  for (const auto placeholder : {HOSTS_PLACEHOLDER, VERSION_PLACEHOLDER, OS_PLACEHOLDER}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(count_of(script, "new Set(" + render_host_array(INTERNAL_HOSTS) + ");"), 1u);
  EXPECT_EQ(count_of(script, "version: '" + std::string(APP_VERSION) + "'"), 1u);
  EXPECT_EQ(count_of(script, "os: '" + std::string(OS_NAME) + "'"), 1u);
  // Only the placeholders change: the rest, line ends included, is the template.
  const std::size_t grown = render_host_array(INTERNAL_HOSTS).size() + APP_VERSION.size() +
                            OS_NAME.size() - HOSTS_PLACEHOLDER.size() - VERSION_PLACEHOLDER.size() -
                            OS_PLACEHOLDER.size();
  // The filled size is the template's, plus each value's length, minus its placeholder's length.
  // Any other insertion or loss would show up as a size mismatch.
  EXPECT_EQ(script.size(), BRIDGE_SCRIPT.size() + grown);
  EXPECT_EQ(count_of(script, "\r\n"), count_of(BRIDGE_SCRIPT, "\r\n"));
  // The text before the hosts placeholder is left untouched.
  EXPECT_TRUE(script.starts_with(BRIDGE_SCRIPT.substr(0, BRIDGE_SCRIPT.find(HOSTS_PLACEHOLDER))));
}

// OS_NAME is fixed at build time: windows on _WIN32 builds, linux on any other.
TEST(BridgeScript, OsNameMatchesTheBuildPlatform) {
#if defined(_WIN32)
  EXPECT_EQ(OS_NAME, "windows");
#else
  EXPECT_EQ(OS_NAME, "linux");
#endif
}

TEST(BridgeHostArray, QuotesJoinsAndEscapes) {
  struct Case {
    std::vector<std::string_view> hosts;
    std::string_view expected;
  };
  // Hosts are wrapped in double quotes and joined by commas with no spaces, with a quote or
  // backslash escaped by a backslash. An empty list gives [] and an empty host gives "".
  const std::array<Case, 6> cases = {{
      {{}, "[]"},
      {{"veskaro.ru"}, R"(["veskaro.ru"])"},
      {{"a.ru", "b.ru", "c.ru"}, R"(["a.ru","b.ru","c.ru"])"},
      {{R"(a"b)"}, R"(["a\"b"])"},
      {{R"(a\b)"}, R"(["a\\b"])"},
      {{R"("\)", ""}, R"(["\"\\",""])"},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(render_host_array(c.hosts), c.expected);
  }
}

// The array keeps the order of INTERNAL_HOSTS, so any change to that list must be made here too.
TEST(BridgeHostArray, KeepsTheOrderOfInternalHosts) {
  EXPECT_EQ(render_host_array(INTERNAL_HOSTS),
            R"(["veskaro.ru","www.veskaro.ru","api.veskaro.ru","oauth.yandex.ru",)"
            R"("passport.yandex.ru","id.vk.com","oauth.vk.com","login.vk.com",)"
            R"("appleid.apple.com"])");
}

TEST(BridgeReplaceAll, ScansLeftToRightWithoutOverlapOrRescan) {
  struct Case {
    std::string_view text, placeholder, value, expected;
  };
  const std::array<Case, 9> cases = {{
      {"a_X_b_X_", "_X_", "1", "a1b1"},
      {"no match", "_X_", "1", "no match"},
      {"", "_X_", "1", ""},
      {"_X_", "_X_", "", ""},
      {"aaaa", "aa", "b", "bb"},         // non-overlapping: not "bbb"
      {"aaa", "aa", "b", "ba"},          // leftmost match wins
      {"_X_", "_X_", "<_X_>", "<_X_>"},  // inserted text is not scanned again
      {"__X__", "_X_", "X", "_X_"},      // nor is a match formed across the insertion
      {"text", "", "v", "text"},         // an empty placeholder matches nothing
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(replace_all(c.text, c.placeholder, c.value), c.expected)
        << "text=" << c.text << " placeholder=" << c.placeholder << " value=" << c.value;
  }
}

TEST(BridgeFill, FillsHostsThenVersionThenOs) {
  // The second host holds a quote and a backslash, so the first case also checks escaping inside a
  // filled script.
  const std::array<std::string_view, 2> hosts = {"h.ru", R"(q"\)"};
  struct Case {
    std::string_view script_template, version, os, expected;
  };
  const std::array<Case, 4> cases = {{
      {"S(__INTERNAL_HOSTS__) v='__VERSION__' o='__OS__'", "1.2", "linux",
       R"(S(["h.ru","q\"\\"]) v='1.2' o='linux')"},
      // Every occurrence is filled, not only the first.
      {"__OS__ __OS__ __VERSION__ __VERSION__", "9", "win", "win win 9 9"},
      // A version that spells the OS placeholder is filled by the later OS step.
      {"__VERSION__", "__OS__", "linux", "linux"},
      // An OS text that spells an earlier placeholder stays as it is.
      {"__OS__", "1", "__VERSION__", "__VERSION__"},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(fill_bridge_template(c.script_template, hosts, c.version, c.os), c.expected)
        << c.script_template;
  }
}

}  // namespace
}  // namespace veskaro
