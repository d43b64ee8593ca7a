// URL parsing behaviour: getters, relative resolution, input clean-up, failures, robustness.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

struct Expected {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;
  const char* origin;
  const char* protocol;
  const char* username;
  const char* password;
  const char* host;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
};

// One row per kind of URL: special, non-special with and without authority, opaque path, file
// with drive letters, credentials, IPv6, ports, and the "/." guard.
constexpr Expected GETTER_CASES[] = {
    {"HTTPS://User:Pa%73s@EXAMPLE.com:443/a/./b/../c?x=1&y='#Frag", nullptr,
     "https://User:Pa%73s@example.com/a/c?x=1&y=%27#Frag", "https://example.com", "https:", "User",
     "Pa%73s", "example.com", "example.com", "", "/a/c", "?x=1&y=%27", "#Frag"},
    {"http://a@b@c:d@host:8080", nullptr, "http://a%40b%40c:d@host:8080/", "http://host:8080",
     "http:", "a%40b%40c", "d", "host:8080", "host", "8080", "/", "", ""},
    {"ws://[0:0:0:0:0:ffff:c0a8:1]:80/chat", nullptr, "ws://[::ffff:c0a8:1]/chat",
     "ws://[::ffff:c0a8:1]", "ws:", "", "", "[::ffff:c0a8:1]", "[::ffff:c0a8:1]", "", "/chat", "",
     ""},
    {"foo://Host%41:99/p?q'#f", nullptr, "foo://Host%41:99/p?q'#f", "null", "foo:", "", "",
     "Host%41:99", "Host%41", "99", "/p", "?q'", "#f"},
    {"mailto:Someone@Example.com ?subject=hi", nullptr, "mailto:Someone@Example.com%20?subject=hi",
     "null", "mailto:", "", "", "", "", "", "Someone@Example.com%20", "?subject=hi", ""},
    {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/", "null", "web+demo:", "", "",
     "", "", "", "//not-a-host/", "", ""},
    {"sc://:@h/", nullptr, "sc://h/", "null", "sc:", "", "", "h", "h", "", "/", "", ""},
    {"file:///C|/windows/../../x", nullptr, "file:///C:/x", "null", "file:", "", "", "", "", "",
     "/C:/x", "", ""},
    {"file://LOCALHOST/etc", nullptr, "file:///etc", "null", "file:", "", "", "", "", "", "/etc",
     "", ""},
    {"file://Server/share", nullptr, "file://server/share", "null", "file:", "", "", "server",
     "server", "", "/share", "", ""},
    {"blob:https://example.com:8443/uuid", nullptr, "blob:https://example.com:8443/uuid",
     "https://example.com:8443", "blob:", "", "", "", "", "", "https://example.com:8443/uuid", "",
     ""},
    {"blob:ftp://example.com/uuid", nullptr, "blob:ftp://example.com/uuid", "null", "blob:", "", "",
     "", "", "", "ftp://example.com/uuid", "", ""},
    {"blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", nullptr,
     "blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", "null", "blob:", "", "", "", "", "",
     "d3958f5c-0777-0845-9dcf-2cb28783acaf", "", ""},
    {"http://example.com/?#", nullptr, "http://example.com/?#", "http://example.com", "http:", "",
     "", "example.com", "example.com", "", "/", "", ""},
    {"http://ex.com/ü?ü#ü", nullptr, "http://ex.com/%C3%BC?%C3%BC#%C3%BC", "http://ex.com",
     "http:", "", "", "ex.com", "ex.com", "", "/%C3%BC", "?%C3%BC", "#%C3%BC"},
};

TEST(UrlGetters, MatchTheStandardForEachKindOfUrl) {
  for (const Expected& e : GETTER_CASES) {
    SCOPED_TRACE(e.input);
    std::optional<url::Url> base;
    if (e.base)
      base = url::parse(e.base);
    const std::optional<url::Url> u = url::parse(e.input, base ? &*base : nullptr);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), e.href);
    EXPECT_EQ(u->origin(), e.origin);
    EXPECT_EQ(u->protocol(), e.protocol);
    EXPECT_EQ(u->username(), e.username);
    EXPECT_EQ(u->password(), e.password);
    EXPECT_EQ(u->host(), e.host);
    EXPECT_EQ(u->hostname(), e.hostname);
    EXPECT_EQ(u->port(), e.port);
    EXPECT_EQ(u->pathname(), e.pathname);
    EXPECT_EQ(u->search(), e.search);
    EXPECT_EQ(u->hash(), e.hash);
  }
}

struct Resolution {
  const char* base;
  const char* input;
  const char* href;  // nullptr: failure
};

constexpr Resolution RESOLUTIONS[] = {
    // Special base.
    {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
    {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
    {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
    {"http://a/b/c/d;p?q", "\\\\other\\x", "http://other/x"},
    {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "https:g", "https://g/"},
    {"http://a/b/c/d;p?q", "/./%2e/x/%2E%2e/y", "http://a/y"},
    // Non-special bases: with a host, without one, and with an opaque path.
    {"sc://h/a/b", "../c", "sc://h/c"},
    {"sc://h/a/b", "\\c", "sc://h/a/\\c"},
    {"sc:/a/b", "//x/y", "sc://x/y"},
    {"sc:/a/b", "..//x", "sc:/.//x"},
    {"mailto:x@y", "#frag", "mailto:x@y#frag"},
    {"mailto:x@y", "other", nullptr},
    {"data:text/plain,hi?q", "#f", "data:text/plain,hi?q#f"},
    // File bases and Windows drive letters.
    {"file:///C:/dir/file", "..", "file:///C:/"},
    {"file:///C:/dir/file", "/x", "file:///C:/x"},
    {"file:///C:/dir/file", "D|/x", "file:///D:/x"},
    {"file:///C:/dir/file", "//server/x", "file://server/x"},
    {"file://host/share/file", "?q", "file://host/share/file?q"},
    {"file://host/share/file", "other", "file://host/share/other"},
    {nullptr, "rel/path", nullptr},
};

TEST(UrlResolution, ResolvesAgainstEachKindOfBase) {
  for (const Resolution& r : RESOLUTIONS) {
    SCOPED_TRACE(std::string(r.base ? r.base : "(no base)") + " + " + r.input);
    std::optional<url::Url> base;
    if (r.base) {
      base = url::parse(r.base);
      ASSERT_TRUE(base.has_value());
    }
    const std::optional<url::Url> u = url::parse(r.input, base ? &*base : nullptr);
    if (r.href == nullptr) {
      EXPECT_FALSE(u.has_value());
    } else {
      ASSERT_TRUE(u.has_value());
      EXPECT_EQ(u->href(), r.href);
    }
  }
}

TEST(UrlInput, StripsControlsTabsAndNewlinesAndReplacesBadUtf8) {
  struct Case {
    std::string_view input;
    const char* href;
  };
  const Case cases[] = {
      {std::string_view("\0\x1f  http://h/p \x01\x7f", 17), "http://h/p%20%01%7F"},
      {"ht\ttp://h\nost/p\r?q", "http://host/p?q"},
      {"http://h/\xff\xc3(?\xe2\x82#\xed\xa0\x80",
       "http://h/%EF%BF%BD%EF%BF%BD(?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://h/\xf0\x9f\x92\xa9", "http://h/%F0%9F%92%A9"},
  };
  for (const Case& c : cases) {
    const std::optional<url::Url> u = url::parse(c.input);
    ASSERT_TRUE(u.has_value()) << c.href;
    EXPECT_EQ(u->href(), c.href);
  }
}

TEST(UrlInput, FailuresAreValues) {
  const std::string_view inputs[] = {
      "",
      "http://",
      "http://user@/p",
      "http://:80/",
      "http://h:65536/",
      "http://h:8a/",
      "http://ex ample/",
      "http://a<b/",
      "http://\xff/",
      "http://%ff/",
      "http://1.2.3.4.5/",
      "http://1.2.3.08/",
      "http://[1::2::3]/",
      "sc://[/",
      "sc://a b/",
      "sc://:1/",
      "file://a^b/",
      "//no-scheme",
      "\xef\xbb\xbfhttp://bom/",
  };
  for (std::string_view input : inputs) {
    EXPECT_FALSE(url::parse(input).has_value()) << input;
  }
}

TEST(UrlAccessors, SchemeHostAndPortForEveryHostKind) {
  struct Case {
    const char* input;
    const char* scheme;
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"HTTP://Example.COM:8080/", "http", "example.com", 8080},
      {"https://example.com:443/", "https", "example.com", std::nullopt},
      {"http://0x7f.1/", "http", "127.0.0.1", std::nullopt},
      {"http://[::1]:0/", "http", "[::1]", 0},
      {"file:///tmp/x", "file", "", std::nullopt},
      {"sc://op%41que:1/", "sc", "op%41que", 1},
      {"sc:///path", "sc", "", std::nullopt},
      {"sc:/path", "sc", std::nullopt, std::nullopt},
      {"mailto:a@b", "mailto", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::optional<url::Url> u = url::parse(c.input);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->scheme(), c.scheme);
    EXPECT_EQ(u->serialized_host(), c.host);
    EXPECT_EQ(u->port_number(), c.port);
  }
}

TEST(UrlInput, DefaultConstructedUrlIsNoBase) {
  const url::Url empty;
  EXPECT_EQ(empty.href(), "");
  EXPECT_FALSE(empty.serialized_host().has_value());
  EXPECT_FALSE(url::parse("relative", &empty).has_value());
  // Even an absolute URL, which would not need the base, and one the shortcut would take.
  EXPECT_FALSE(url::parse("https://example.com/", &empty).has_value());
  EXPECT_FALSE(url::parse("foo:bar", &empty).has_value());
}

TEST(UrlEquality, ComparesSerializations) {
  EXPECT_EQ(*url::parse("HTTP://EXAMPLE.com:80"), *url::parse("http://example.com/"));
  EXPECT_FALSE(*url::parse("http://example.com/#a") == *url::parse("http://example.com/#b"));
}

// A small deterministic generator; the differential test does the heavy random testing.
class Prng {
 public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }
  std::size_t below(std::size_t n) { return next() % n; }

 private:
  std::uint64_t state_;
};

// Random byte soup (including invalid UTF-8) never crashes, and every URL that parses is a fixed
// point: parsing its serialization gives the same serialization back.
TEST(UrlRobustness, ArbitraryBytesAndReparsingTheSerialization) {
  const std::string_view pieces[] = {
      "http:",
      "HTTPS:",
      "file:",
      "sc:",
      "blob:",
      "//",
      "/",
      "\\",
      "?",
      "#",
      "@",
      ":",
      "[",
      "]",
      ".",
      "..",
      "%2e",
      "%",
      "%4",
      "%41",
      "%ff",
      "C:",
      "c|",
      "0x",
      "1",
      "255",
      "4294967296",
      "::",
      "xn--",
      "a",
      "B",
      " ",
      "\t",
      "\n",
      "\x01",
      "\x7f",
      "\xff",
      "\xc3",
      "\xc3\xa9",
      "ß",
      "\xe2\x80\x8c",
      "\xd7\x90",
      "\xef\xbc\x8e",
      "localhost",
      "%00",
  };
  const std::optional<url::Url> bases[] = {url::parse("http://u:p@host:81/a/b?q#f"),
                                           url::parse("file:///C:/a/b"), url::parse("sc://h/a/b"),
                                           url::parse("sc:opaque"), std::nullopt};
  Prng prng(0x5EEDu);
  for (int i = 0; i < 30000; ++i) {
    std::string input;
    const std::size_t count = 1 + prng.below(12);
    for (std::size_t k = 0; k < count; ++k) {
      if (prng.below(8) == 0) {
        input.push_back(static_cast<char>(prng.next() & 0xFF));
      } else {
        input += pieces[prng.below(std::size(pieces))];
      }
    }
    const std::optional<url::Url>& base = bases[prng.below(std::size(bases))];
    const std::optional<url::Url> u = url::parse(input, base ? &*base : nullptr);
    if (!u)
      continue;
    const std::optional<url::Url> again = url::parse(u->href());
    ASSERT_TRUE(again.has_value()) << u->href();
    ASSERT_EQ(again->href(), u->href()) << "input: " << input;
  }
}

}  // namespace

namespace {

// The setters the rest of the program is most likely to use; setters_tests.json has the rest.
TEST(UrlSetters, EditComponentsAndIgnoreValuesThatDoNotFit) {
  struct Case {
    const char* href;
    void (url::Url::*setter)(std::string_view);
    const char* value;
    const char* result;
  };
  const Case cases[] = {
      {"https://h/p?q#f", &url::Url::set_search, "a=1&b='", "https://h/p?a=1&b=%27#f"},
      {"https://h/p?q#f", &url::Url::set_search, "", "https://h/p#f"},
      {"https://h/p?q#f", &url::Url::set_hash, "#x y", "https://h/p?q#x%20y"},
      {"https://h/p?q#f", &url::Url::set_hash, "", "https://h/p?q"},
      {"https://h:8443/p", &url::Url::set_host, "Example.COM:443", "https://example.com/p"},
      {"https://h/p", &url::Url::set_host, "example.com:8080/ignored",
       "https://example.com:8080/p"},
      {"https://h/p", &url::Url::set_host, "bad host", "https://h/p"},
      {"https://h/p", &url::Url::set_hostname, "x:1", "https://h/p"},
      {"https://h/p", &url::Url::set_port, "8080abc", "https://h:8080/p"},
      {"https://h:1/p", &url::Url::set_port, "443", "https://h/p"},
      {"https://h/p", &url::Url::set_port, "65536", "https://h/p"},
      {"https://h/p", &url::Url::set_pathname, "a/../b c?#", "https://h/b%20c%3F%23"},
      {"https://h/p", &url::Url::set_protocol, "wss", "wss://h/p"},
      {"https://h/p", &url::Url::set_protocol, "sc", "https://h/p"},  // special stays special
      {"file:///x", &url::Url::set_username, "u", "file:///x"},       // file has no credentials
      {"https://h/", &url::Url::set_username, "a b@", "https://a%20b%40@h/"},
      {"sc:opaque", &url::Url::set_pathname, "/x", "sc:opaque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.href) + " <- " + c.value);
    std::optional<url::Url> u = url::parse(c.href);
    ASSERT_TRUE(u.has_value());
    ((*u).*(c.setter))(c.value);
    EXPECT_EQ(u->href(), c.result);
    // Offsets stay consistent: a fresh parse of the result gives the same components.
    const std::optional<url::Url> again = url::parse(u->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->host(), u->host());
    EXPECT_EQ(again->pathname(), u->pathname());
    EXPECT_EQ(again->search(), u->search());
  }
  std::optional<url::Url> u = url::parse("https://h/p");
  EXPECT_FALSE(u->set_href("not a url"));
  EXPECT_EQ(u->href(), "https://h/p");
  EXPECT_TRUE(u->set_href("sc://other"));
  EXPECT_EQ(u->scheme(), "sc");
}

}  // namespace
