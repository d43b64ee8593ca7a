#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "policy/internal_hosts.hpp"

namespace {

struct Case {
  const char* address;
  bool internal;
};

// Every address goes through the real parser first, as it does in the program.
constexpr Case CASES[] = {
    // The nine hosts, over https and http.
    {"https://veskaro.ru/path?q=1#frag", true},
    {"http://www.veskaro.ru/", true},
    {"https://api.veskaro.ru/v1", true},
    {"https://oauth.yandex.ru/authorize", true},
    {"https://passport.yandex.ru/auth", true},
    {"https://id.vk.com/auth", true},
    {"https://oauth.vk.com/authorize", true},
    {"https://login.vk.com/", true},
    {"https://appleid.apple.com/auth/authorize", true},
    // The parser lower-cases scheme and host.
    {"HTTPS://VESKARO.RU/", true},
    {"hTtP://Www.Veskaro.Ru", true},
    // Port and user information do not matter.
    {"https://veskaro.ru:8443/", true},
    {"http://veskaro.ru:80/", true},
    {"https://user:pass@veskaro.ru/", true},
    // Subdomains, look-alikes and suffixes are outside.
    {"https://cdn.veskaro.ru/", false},
    {"https://evilveskaro.ru/", false},
    {"https://veskaro.ru.evil.com/", false},
    {"https://yandex.ru/", false},
    {"https://vk.com/", false},
    {"https://apple.com/", false},
    {"https://www.apple.com/", false},
    // A trailing dot is kept by the parser; the entry has none.
    {"https://veskaro.ru./", false},
    // Addresses by number.
    {"https://127.0.0.1/", false},
    {"https://[::1]/", false},
    // Internal hosts under other schemes.
    {"ws://veskaro.ru/", false},
    {"wss://veskaro.ru/", false},
    {"ftp://veskaro.ru/", false},
    {"file://veskaro.ru/etc/passwd", false},
    {"veskaro://veskaro.ru/", false},
    // Schemes without a host, or never internal.
    {"mailto:info@veskaro.ru", false},
    {"tel:+70000000000", false},
    {"geo:55.75,37.61", false},
    {"about:blank", false},
    {"data:text/html,hi", false},
    {"javascript:alert(1)", false},
    {"blob:https://veskaro.ru/6e1ad0d6-0000-4000-8000-000000000000", false},
    // Internationalised names compare in their punycode form.
    {"https://вескаро.рф/", false},
    {"https://xn--80aaa.ru/", false},
};

TEST(InternalUrl, ClassifiesParsedAddresses) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.address);
    const auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(veskaro::is_internal_url(*parsed), c.internal);
  }
}

TEST(InternalUrl, AllocatesNothing) {
  std::vector<url::Url> parsed;
  for (const auto& c : CASES) {
    parsed.push_back(*url::parse(c.address));
  }
  const auto before = veskaro::test_support::allocations_on_this_thread();
  int internal = 0;
  for (const auto& u : parsed) {
    internal += veskaro::is_internal_url(u) ? 1 : 0;
  }
  EXPECT_EQ(veskaro::test_support::allocations_on_this_thread(), before);
  EXPECT_GT(internal, 0);
}

TEST(InternalHosts, AreNineLowerCaseHostNamesInOrder) {
  const std::vector<std::string_view> expected = {
      "veskaro.ru", "www.veskaro.ru", "api.veskaro.ru", "oauth.yandex.ru",  "passport.yandex.ru",
      "id.vk.com",  "oauth.vk.com",   "login.vk.com",   "appleid.apple.com"};
  EXPECT_EQ(
      std::vector<std::string_view>(veskaro::INTERNAL_HOSTS.begin(), veskaro::INTERNAL_HOSTS.end()),
      expected);
  for (const auto host : veskaro::INTERNAL_HOSTS) {
    // Each entry must survive the parser unchanged, or it could never match.
    const auto parsed = url::parse("https://" + std::string(host) + "/");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->serialized_host(), host);
  }
}

}  // namespace
