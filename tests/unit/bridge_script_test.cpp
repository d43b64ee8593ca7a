#include "window/bridge_script.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "config/platform.hpp"
#include "policy/internal_hosts.hpp"

namespace veskaro {
namespace {

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Lines including their terminator; the last element is whatever follows the final line end.
std::vector<std::string_view> split_after_crlf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at + 2 - from));
    from = at + 2;
  }
  lines.push_back(text.substr(from));
  return lines;
}

TEST(BridgeTemplate, IsFortyEightCrlfLinesOpeningWithAFifteenLineComment) {
  const auto lines = split_after_crlf(BRIDGE_SCRIPT);
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines.back(), "") << "text after the last CR LF";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto body = lines[i].substr(0, lines[i].size() - 2);
    EXPECT_EQ(body.find_first_of("\r\n"), std::string_view::npos)
        << "stray CR or LF on line " << i + 1;
  }
  EXPECT_EQ(lines[0], "/*\r\n");
  EXPECT_EQ(lines[14], " */\r\n");
  for (std::size_t i = 1; i < 14; ++i) {
    EXPECT_TRUE(lines[i].starts_with(" * ")) << "line " << i + 1 << ": " << lines[i];
  }
  // The comment is the only one: nothing after line 15 opens or closes another.
  const auto code = BRIDGE_SCRIPT.substr(BRIDGE_SCRIPT.find("*/") + 2);
  EXPECT_EQ(code.find("/*"), std::string_view::npos);
  EXPECT_EQ(code.find("*/"), std::string_view::npos);
}

TEST(BridgeTemplate, HoldsEachPlaceholderOnceInItsPlace) {
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, HOSTS_PLACEHOLDER), 1u);
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, VERSION_PLACEHOLDER), 1u);
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, OS_PLACEHOLDER), 1u);
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, "const INTERNAL = new Set(__INTERNAL_HOSTS__);"), 1u);
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, "version: '__VERSION__'"), 1u);
  EXPECT_EQ(count_of(BRIDGE_SCRIPT, "os: '__OS__'"), 1u);
}

TEST(BridgeScript, FilledForThisBuildHasHostsVersionAndOsAndNoPlaceholder) {
  const std::string script = build_bridge_script(APP_VERSION);
  for (const auto placeholder : {HOSTS_PLACEHOLDER, VERSION_PLACEHOLDER, OS_PLACEHOLDER}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(count_of(script,
                     "new Set([\"veskaro.ru\",\"www.veskaro.ru\",\"api.veskaro.ru\","
                     "\"oauth.yandex.ru\",\"passport.yandex.ru\",\"id.vk.com\",\"oauth.vk.com\","
                     "\"login.vk.com\",\"appleid.apple.com\"]);"),
            1u);
  EXPECT_EQ(count_of(script, "version: '1.0.3'"), 1u);
  EXPECT_EQ(count_of(script, "os: '" + std::string(OS_NAME) + "'"), 1u);
  // Only the placeholders change: the rest, line ends included, is the template.
  const std::size_t grown = render_host_array(INTERNAL_HOSTS).size() + APP_VERSION.size() +
                            OS_NAME.size() - HOSTS_PLACEHOLDER.size() - VERSION_PLACEHOLDER.size() -
                            OS_PLACEHOLDER.size();
  EXPECT_EQ(script.size(), BRIDGE_SCRIPT.size() + grown);
  EXPECT_EQ(count_of(script, "\r\n"), 48u);
  EXPECT_TRUE(script.starts_with(BRIDGE_SCRIPT.substr(0, BRIDGE_SCRIPT.find(HOSTS_PLACEHOLDER))));
}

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
