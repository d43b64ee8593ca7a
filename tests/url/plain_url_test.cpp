// The one-pass shortcut for plain http(s)/ws(s) URLs: what it takes, what it leaves to the full
// parser, and that wherever it answers, its URL is the full parser's to the last offset.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plain_url.hpp"
#include "url/url.hpp"
#include "url_fields.hpp"

namespace {

// Every getter plus the views the offsets give directly.
void expect_same_url(const url::Url& fast, const url::Url& full, std::string_view input) {
  for (const url::fields::Getter& getter : url::fields::GETTERS)
    EXPECT_EQ(getter.read(fast), getter.read(full)) << getter.name << " of " << input;
  EXPECT_EQ(fast.scheme(), full.scheme()) << input;
  EXPECT_EQ(fast.serialized_host(), full.serialized_host()) << input;
  EXPECT_EQ(fast.port_number(), full.port_number()) << input;
  EXPECT_EQ(fast.has_opaque_path(), full.has_opaque_path()) << input;
}

// Returns whether the shortcut took `input`; when it did, checks it against the full parser.
bool check_agreement(std::string_view input) {
  url::Url fast;
  if (!url::PlainUrlParser::parse(input, fast)) {
    EXPECT_EQ(fast.href(), "") << "declined but filled: " << input;
    return false;
  }
  url::Url full;
  EXPECT_TRUE(url::detail::parse_without_shortcut(input, nullptr, full))
      << "the full parser rejects " << input;
  expect_same_url(fast, full, input);
  return true;
}

TEST(PlainUrl, TakesPlainUrlsAsTheyStand) {
  struct Case {
    const char* input;
    const char* href;
  };
  constexpr Case CASES[] = {
      {"https://example.com/a/b.html", "https://example.com/a/b.html"},
      {"https://example.com", "https://example.com/"},
      {"http://a-b_c.example.org?q=1#f", "http://a-b_c.example.org/?q=1#f"},
      {"ws://chat.example/#", "ws://chat.example/#"},
      {"wss://h/?", "wss://h/?"},
      {"https://x.y/a%2fb/c.d/e%2Ef/%41?%zz=|#{}", "https://x.y/a%2fb/c.d/e%2Ef/%41?%zz=|#{}"},
      {"https://h/a//b/", "https://h/a//b/"},
      {"https://www.1.example/", "https://www.1.example/"},
  };
  for (const Case& c : CASES) {
    url::Url fast;
    ASSERT_TRUE(url::PlainUrlParser::parse(c.input, fast)) << c.input;
    EXPECT_EQ(fast.href(), c.href);
    check_agreement(c.input);
  }
}

TEST(PlainUrl, LeavesAnythingToNormaliseToTheFullParser) {
  constexpr const char* DECLINED[] = {
      "HTTPS://example.com/",
      "https://Example.com/",
      "https://example.com:443/",
      "https://example.com:8080",
      "https://u:p@example.com/",
      "https://example.com\\a",
      "https://h/./a",
      "https://h/a/..",
      "https://h/%2e/a",
      "https://h/.%2E/a",
      "https://1.2.3.4/",
      "https://a.0x1f/",
      "https://a.b.c./",
      "https:///h/",
      "https://",
      "https:h/",
      "https://h/a b",
      "https://h/a\tb",
      "https://h/\xC3\xA9",
      "https://h/?a'b",
      "https://h/?a b",
      "https://h/#a`b",
      "https://h/#a\x7F",
      " https://h/",
      "https://h/ ",
      "ftp://h/",
      "file:///x",
      "https://xn--a.b/\"",
      "https://h/a^b",
      "https://[::1]/",
      "https://h%41/",
      "https://h/a{b}",
      "http://h/?#\x01",
  };
  for (const char* input : DECLINED) {
    url::Url fast;
    EXPECT_FALSE(url::PlainUrlParser::parse(input, fast)) << input;
    EXPECT_EQ(fast.href(), "") << input;
  }
}

// Every ASCII byte (and a UTF-8 lead byte) put into, or over, every position of a few plain
// URLs: wherever the shortcut still answers, the full parser must give the same URL.
TEST(PlainUrl, AgreesWithTheFullParserAroundEveryBoundary) {
  constexpr const char* SEEDS[] = {
      "https://a.bc/d/e.f?g=h#i",
      "http://w-x_y.z?q",
      "ws://h.i#f",
      "wss://s.t/%2e/",
  };
  int taken = 0;
  for (const std::string seed : SEEDS) {
    for (std::size_t at = 0; at <= seed.size(); ++at) {
      for (int b = 1; b <= 0x80; ++b) {
        const char c = static_cast<char>(b == 0x80 ? 0xC3 : b);
        std::string inserted = seed;
        inserted.insert(at, 1, c);
        taken += check_agreement(inserted);
        if (at < seed.size()) {
          std::string replaced = seed;
          replaced[at] = c;
          taken += check_agreement(replaced);
        }
      }
    }
  }
  EXPECT_GT(taken, 1000);  // the perturbations must exercise the shortcut, not just bypass it
}

// The real-world list the benchmark uses (bench/data); a run without it fails.
TEST(PlainUrl, AgreesWithTheFullParserOnRealUrls) {
  std::ifstream file(VESKARO_URL_BENCH_LIST, std::ios::binary);
  if (!file)
    GTEST_FAIL() << "no " << VESKARO_URL_BENCH_LIST;
  std::string line;
  int taken = 0;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    taken += check_agreement(line);
  }
  EXPECT_GT(taken, 0);
}

}  // namespace
