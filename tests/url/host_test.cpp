// Host parsing: IPv4 number forms, IPv6 compression, opaque hosts and forbidden code points.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.hpp"

namespace {

struct HostCase {
  const char* input;
  const char* host;  // serialized host, or nullptr for failure
};

void expect_hosts(const char* prefix, const HostCase* begin, const HostCase* end) {
  for (const HostCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(prefix) + c->input);
    const std::optional<url::Url> u = url::parse(std::string(prefix) + c->input + "/");
    if (c->host == nullptr) {
      EXPECT_FALSE(u.has_value()) << "parsed as " << u->href();
    } else {
      ASSERT_TRUE(u.has_value());
      EXPECT_EQ(u->hostname(), c->host);
    }
  }
}

constexpr HostCase IPV4[] = {
    {"192.168.0.1", "192.168.0.1"},
    {"0xC0.0250.0.1", "192.168.0.1"},    // hex and octal parts
    {"0XC0.0xA8.0x.01", "192.168.0.1"},  // "0x" alone is zero
    {"3232235521", "192.168.0.1"},       // one part
    {"0xc0a80001", "192.168.0.1"},
    {"192.11010049", "192.168.0.1"},  // two parts: the last fills 24 bits
    {"192.168.1", "192.168.0.1"},     // three parts: the last fills 16 bits
    {"192.168.0.1.", "192.168.0.1"},  // one trailing dot is allowed
    {"0", "0.0.0.0"},
    {"4294967295", "255.255.255.255"},
    {"0x00000000000000000000000000000000000000000ff", "0.0.0.255"},
    {"4294967296", nullptr},
    {"256.0.0.1", nullptr},
    {"1.2.3.256", nullptr},
    {"1.2.65536", nullptr},
    {"1.2.3.4.5", nullptr},
    {"1.2.3.4..", "1.2.3.4.."},  // the last part is empty: a domain
    {"1..2", nullptr},
    {"09", nullptr},
    {"0x1g", "0x1g"},  // not a number, so a domain
    {"example.0x", nullptr},
    {"1.2.3.a", "1.2.3.a"},
    {"%31%32%37.0.0.1", "127.0.0.1"},                             // decoded before the number check
    {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1", "127.0.0.1"},  // full-width digits map to ASCII
};

TEST(HostParsing, Ipv4InEveryNumberForm) {
  expect_hosts("http://", std::begin(IPV4), std::end(IPV4));
}

constexpr HostCase IPV6[] = {
    {"[::]", "[::]"},
    {"[::1]", "[::1]"},
    {"[1:0:0:0:0:0:0:0]", "[1::]"},
    {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},       // the longest run of zeros
    {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // the first of two equal runs
    {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // a single zero piece is not compressed
    {"[ABCD:EF01:2345:6789:ABCD:EF01:2345:6789]", "[abcd:ef01:2345:6789:abcd:ef01:2345:6789]"},
    {"[0001:0002::0003]", "[1:2::3]"},
    {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
    {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
    {"[::1.2.3.4]", "[::102:304]"},
    {"[1:2:3:4:5:6:7:1.2.3.4]", nullptr},
    {"[::1.2.3]", nullptr},
    {"[::1.2.3.4.5]", nullptr},
    {"[::01.2.3.4]", nullptr},
    {"[::1.2.3.256]", nullptr},
    {"[1::2::3]", nullptr},
    {"[1:2:3:4:5:6:7]", nullptr},
    {"[1:2:3:4:5:6:7:8:9]", nullptr},
    {"[:1]", nullptr},
    {"[1:]", nullptr},
    {"[12345::]", nullptr},
    {"[::%31]", nullptr},
    {"[::1", nullptr},
    {"[g::]", nullptr},
};

TEST(HostParsing, Ipv6ParseAndCompressedSerialization) {
  expect_hosts("http://", std::begin(IPV6), std::end(IPV6));
  expect_hosts("sc://", std::begin(IPV6), std::end(IPV6));  // same in non-special URLs
}

constexpr HostCase OPAQUE[] = {
    {"EXAMPLE.com", "EXAMPLE.com"},  // opaque hosts keep their case
    {"ex%2Eample", "ex%2Eample"},
    {"%zz", "%zz"},
    {"faß", "fa%C3%9F"},
    {"a\x01z", "a%01z"},
    {"1.2.3.4", "1.2.3.4"},  // no IPv4 parsing outside special schemes
    {"a^b", nullptr},
    {"a|b", nullptr},
    {"a<b", nullptr},
    {"a b", nullptr},
};

TEST(HostParsing, OpaqueHostsInNonSpecialUrls) {
  expect_hosts("sc://", std::begin(OPAQUE), std::end(OPAQUE));
}

constexpr HostCase DOMAINS[] = {
    {"EXAMPLE.com", "example.com"},
    {"ex%2Eample", "ex.ample"},
    {"%45x", "ex"},
    {"xn--a", "xn--a"},  // an ASCII domain is only lower-cased
    {"XN--A.XN--", "xn--a.xn--"},
    {"a..b", "a..b"},
    {"a_b-", "a_b-"},
    {"ex%00ample", nullptr},
    {"a%b", nullptr},
    {"a%25b", nullptr},
    {"\x7f", nullptr},
    {"a^b", nullptr},
    {"xn--a.\xc3\x9f", nullptr},  // not all ASCII: the bogus label now fails ToASCII
    {"\xef\xbc\x85", nullptr},    // full-width % maps to a forbidden code point
    {"\xe3\x80\x82", "."},        // the ideographic full stop maps to "."
};

TEST(HostParsing, DomainsAndForbiddenCodePoints) {
  expect_hosts("http://", std::begin(DOMAINS), std::end(DOMAINS));
}

}  // namespace
