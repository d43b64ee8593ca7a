// The bar above somebody else's page in the main window: when it shows and what it says.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "policy/internal_hosts.hpp"
#include "policy/outside_bar.hpp"

namespace {

std::optional<veskaro::shell::OutsideBar> bar_for(const char* address) {
  const auto page = url::parse(address);
  const auto site = url::parse("https://veskaro.ru/");
  EXPECT_TRUE(page && site) << address;
  return page && site ? veskaro::outside_bar_for(*page, *site) : std::nullopt;
}

TEST(OutsideBar, NothingOnAnyInternalHost) {
  for (const auto host : veskaro::INTERNAL_HOSTS) {
    for (const char* scheme : {"https://", "http://"}) {
      const auto address = std::string(scheme) + std::string(host) + "/any/path?q#f";
      EXPECT_FALSE(bar_for(address.c_str()).has_value()) << address;
    }
  }
}

TEST(OutsideBar, NamesEveryOtherOriginAsAPersonCanTrustIt) {
  const struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"https://outside.example/page", "https://outside.example"},
      {"https://veskaro.ru.outside.example/", "https://veskaro.ru.outside.example"},
      {"http://sub.veskaro.ru/", "http://sub.veskaro.ru"},
      {"ftp://veskaro.ru/", "ftp://veskaro.ru"},
      {"https://xn--e1afmkfd.xn--p1ai/", "https://пример.рф"},
      // Mixed Latin and Cyrillic ("vеskаrо") stays as punycode.
      {"https://xn--vskr-73d1a1e.ru/", "https://xn--vskr-73d1a1e.ru"},
      {"about:blank", "about:"},
      {"data:text/html,<h1>Veskaro</h1>", "data:"},
  };
  for (const auto& c : cases) {
    const auto bar = bar_for(c.address);
    ASSERT_TRUE(bar.has_value()) << c.address;
    EXPECT_EQ(bar->origin, c.origin) << c.address;
    EXPECT_EQ(bar->return_label, "Вернуться на Veskaro");
    EXPECT_EQ(bar->return_to.href(), "https://veskaro.ru/");
    EXPECT_EQ(bar->accessible_name, veskaro::OUTSIDE_BAR_ACCESSIBLE_NAME);
  }
}

}  // namespace
