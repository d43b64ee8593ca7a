// Domains as a person deciding whom to trust reads them: Unicode only where it cannot pass for
// another name, and the registrable domain always in view.
#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"

namespace {

TEST(DomainForDisplay, ShowsUnicodeOnlyWhenNoLabelCanPassForAnother) {
  const struct {
    const char* ascii;
    const char* shown;
  } cases[] = {
      {"veskaro.ru", "veskaro.ru"},
      {"xn--e1afmkfd.xn--p1ai", "пример.рф"},
      {"xn--e1afmkfd.com", "пример.com"},
      {"xn--bcher-kva.de", "bücher.de"},
      {"xn--hxakic4aa.gr", "ελλάδα.gr"},
      // Scripts that people write together: Han with Hiragana, Katakana, Hangul.
      {"xn--r8jz45g.jp", "例え.jp"},
      {"xn--zckzah.jp", "テスト.jp"},
      {"xn--3e0bk47br7k.kr", "한국어.kr"},
      // Latin and Cyrillic in one label ("vеskаrо" with Cyrillic е, а, о).
      {"xn--vskr-73d1a1e.ru", "xn--vskr-73d1a1e.ru"},
      // Latin and Thai in one label.
      {"xn--a-iyf.com", "xn--a-iyf.com"},
      // A Cyrillic word of Latin look-alikes only ("аррӏе"), unless the top level is Cyrillic.
      {"xn--80ak6aa92e.com", "xn--80ak6aa92e.com"},
      {"xn--80ak9a.xn--p1ai", "асе.рф"},
      // A Greek word of Latin look-alikes only ("ακο").
      {"xn--mxasp.gr", "xn--mxasp.gr"},
      // Latin letters beyond ASCII that pass for ASCII ones: dotless i, script a, beta.
      {"xn--ntel-kza.com", "xn--ntel-kza.com"},
      {"xn--pple-p5b.com", "xn--pple-p5b.com"},
      {"xn--eta-903l.com", "xn--eta-903l.com"},
      // A combining mark on a Latin letter.
      {"xn--example-uge.com", "xn--example-uge.com"},
      // Each label on its own: the safe one in Unicode, the other as it came.
      {"xn--e1afmkfd.xn--vskr-73d1a1e.ru", "пример.xn--vskr-73d1a1e.ru"},
      // Not punycode that would come back the same: as it came.
      {"xn--veskaro-.ru", "xn--veskaro-.ru"},
      {"127.0.0.1", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url::domain_for_display(c.ascii), c.shown) << c.ascii;
  }
}

TEST(DomainForDisplay, ElidesFromTheLeftAndKeepsTheRegistrableDomain) {
  const std::string long_label(60, 'a');
  const struct {
    std::string ascii;
    std::size_t max_chars;
    std::string shown;
  } cases[] = {
      {"veskaro.ru.outside.example", 48, "veskaro.ru.outside.example"},
      {"veskaro.ru.outside.example", 18, "\u2026outside.example"},
      {"www.veskaro.ru.outside.example", 24, "\u2026ru.outside.example"},
      // Never into the registrable domain, even when it alone is longer.
      {long_label + ".example", 20, long_label + ".example"},
      {"a." + long_label + ".example", 20, "\u2026" + long_label + ".example"},
      // A short second level under a country code is part of it.
      {"login.secure.veskaro.co.uk", 12, "\u2026veskaro.co.uk"},
      {"login.secure.veskaro.ru", 12, "\u2026veskaro.ru"},
      // Counted in characters, not bytes.
      {"xn--e1afmkfd.xn--e1afmkfd.xn--p1ai", 16, "пример.пример.рф"},
      {"xn--e1afmkfd.xn--e1afmkfd.xn--p1ai", 15, "\u2026пример.рф"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url::domain_for_display(c.ascii, c.max_chars), c.shown) << c.ascii;
  }
}

TEST(DomainForDisplay, AHostOfTwoHundredCharactersIsShownShort) {
  std::string host;
  for (int i = 0; i < 20; ++i) {
    host += "abcdefghi.";
  }
  host += "outside.example";
  const auto shown = url::domain_for_display(host);
  EXPECT_TRUE(shown.ends_with("outside.example")) << shown;
  EXPECT_LE(shown.size(), url::DISPLAYED_DOMAIN_MAX_CHARS + 2) << "the ellipsis is three bytes";
}

}  // namespace
