// Domain to ASCII and its parts: Punycode, NFC, the mapping, ContextJ and the bidi rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "punycode.hpp"
#include "unicode.hpp"
#include "url/url.hpp"

namespace {

// RFC 3492 section 7.1 samples plus two everyday labels.
TEST(Punycode, EncodesAndDecodesKnownLabels) {
  struct Case {
    std::u32string unicode;
    std::string encoded;
  };
  const Case cases[] = {
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"b\u00FCcher", "bcher-kva"},
      {U"\U0001F4A9", "ls8h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    std::string encoded;
    ASSERT_TRUE(url::detail::punycode_encode(c.unicode, encoded));
    EXPECT_EQ(encoded, c.encoded);
    std::u32string decoded;
    ASSERT_TRUE(url::detail::punycode_decode(c.encoded, decoded));
    EXPECT_EQ(decoded, c.unicode);
  }
}

TEST(Punycode, RejectsMalformedInput) {
  // Non-basic code point before the delimiter, a non-digit, overflow, a truncated number.
  for (const char* bad : {"a\xc3\xa9-x", "ab!", "9999999999a", "a-9"}) {
    std::u32string decoded;
    EXPECT_FALSE(url::detail::punycode_decode(bad, decoded)) << bad;
  }
}

TEST(Normalization, ComposesDecomposesAndReorders) {
  struct Case {
    std::u32string input;
    std::u32string nfc;
  };
  const Case cases[] = {
      {U"e\u0301", U"\u00E9"},
      {U"\u212B", U"\u00C5"},                     // singleton decomposition
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},         // reordering, then composition
      {U"\u1100\u1161\u11A8", U"\uAC01"},         // Hangul L V T
      {U"\u0958", U"\u0915\u093C"},               // composition exclusion stays decomposed
      {U"a\u0323\u0302\u0301", U"\u1EAD\u0301"},  // blocked by an equal class
      {U"\u0301a", U"\u0301a"},                   // a leading mark has nothing to join
  };
  for (const Case& c : cases) {
    std::u32string s = c.input;
    url::detail::to_nfc(s);
    EXPECT_EQ(s, c.nfc);
    EXPECT_TRUE(url::detail::is_nfc(c.nfc));
  }
}

struct DomainCase {
  const char* input;
  const char* lenient;  // be_strict = false; nullptr: failure
  const char* strict;   // be_strict = true
};

constexpr DomainCase DOMAINS[] = {
    {"Example.COM", "example.com", "example.com"},
    {"xn--a", "xn--a", nullptr},  // bogus Punycode passes only as plain ASCII
    {"xn--fa-hia.de", "xn--fa-hia.de", "xn--fa-hia.de"},
    {"fa\xc3\x9f.de", "xn--fa-hia.de", "xn--fa-hia.de"},  // deviation kept (nontransitional)
    {"\xe2\x98\x95.example", "xn--53h.example", "xn--53h.example"},
    {"\xef\xbc\xa1\xef\xbc\xa2.com", "ab.com", "ab.com"},  // full-width letters map to ASCII
    {"a\xc2\xad"
     "b",
     "ab", "ab"},               // soft hyphen is ignored
    {"a..b", "a..b", nullptr},  // empty label: DNS length
    {"a_b", "a_b", nullptr},    // STD3 rules
    {"-ab", "-ab", nullptr},    // hyphen rules
    {"ab--c", "ab--c", nullptr},
    {"a b", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"\xcc\x81"
     "a.com",
     nullptr, nullptr},  // leading combining mark
    {"a\xe2\x80\x8c"
     "b",
     nullptr, nullptr},  // ZWNJ without a joining context
    {"\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8c\xe0\xa4\xb7", "xn--11b2ezcs70k",
     "xn--11b2ezcs70k"},                                               // ZWNJ after a virama
    {"\xd8\xa8\xe2\x80\x8c\xd8\xa8", "xn--ngba799q", "xn--ngba799q"},  // ZWNJ between joiners
    {"\xd7\x90"
     "a.com",
     nullptr, nullptr},  // right-to-left label with a left-to-right letter
    {"a.\xd7\x90"
     "1",
     "a.xn--1-zhc", "a.xn--1-zhc"},
    {"1.\xd7\x90", nullptr, nullptr},  // in a bidi domain a label cannot start with a digit
    {"xn--zca.xn--a", "xn--zca.xn--a", nullptr},
    {"xn--ls8h.com", "xn--ls8h.com", "xn--ls8h.com"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com", nullptr},
};

TEST(DomainToAscii, LenientAndStrict) {
  for (const DomainCase& c : DOMAINS) {
    SCOPED_TRACE(c.input);
    const std::optional<std::string> lenient = url::domain_to_ascii(c.input, false);
    const std::optional<std::string> strict = url::domain_to_ascii(c.input, true);
    if (c.lenient) {
      EXPECT_EQ(lenient, std::optional<std::string>(c.lenient));
    } else {
      EXPECT_FALSE(lenient.has_value()) << *lenient;
    }
    if (c.strict) {
      EXPECT_EQ(strict, std::optional<std::string>(c.strict));
    } else {
      EXPECT_FALSE(strict.has_value()) << *strict;
    }
  }
}

TEST(UnicodeTables, SpotChecks) {
  using url::detail::Bidi;
  using url::detail::IdnaStatus;
  EXPECT_EQ(url::detail::idna_lookup(U'A').status, IdnaStatus::mapped);
  EXPECT_EQ(url::detail::idna_lookup(U'A').mapping, U"a");
  EXPECT_EQ(url::detail::idna_lookup(U'\u00DF').status, IdnaStatus::deviation);
  EXPECT_EQ(url::detail::idna_lookup(U'\u00AD').status, IdnaStatus::ignored);
  EXPECT_EQ(url::detail::idna_lookup(U'\uFFFD').status, IdnaStatus::disallowed);
  EXPECT_EQ(url::detail::idna_lookup(U'\uFDFA').mapping.size(), 18u);
  EXPECT_EQ(url::detail::bidi_class(U'a'), Bidi::l);
  EXPECT_EQ(url::detail::bidi_class(U'\u05D0'), Bidi::ral);
  EXPECT_EQ(url::detail::bidi_class(U'\u0661'), Bidi::an);
  EXPECT_EQ(url::detail::bidi_class(U'1'), Bidi::en);
  EXPECT_EQ(url::detail::bidi_class(U'\u0300'), Bidi::nsm);
  EXPECT_EQ(url::detail::bidi_class(U'-'), Bidi::neutral);
  EXPECT_TRUE(url::detail::is_virama(U'\u094D'));
  EXPECT_TRUE(url::detail::is_combining_mark(U'\u0301'));
  EXPECT_EQ(url::detail::combining_class(U'\u0301'), 230);
  EXPECT_EQ(url::detail::joining_type(U'\u0628'),
            url::detail::JOINS_LEFT | url::detail::JOINS_RIGHT);
}

}  // namespace

namespace {

std::string repeat(std::string_view piece, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i)
    s += piece;
  return s;
}

// Punycode is quadratic in the label length; labels far beyond DNS sizes fail instead.
TEST(DomainToAscii, HugeLabelsFailWithinBounds) {
  EXPECT_TRUE(url::domain_to_ascii(repeat("\xc3\xa9", 500), false).has_value());
  EXPECT_FALSE(url::domain_to_ascii(repeat("\xc3\xa9", 5000), false).has_value());
  // A valid but long Punycode label, decoded because the domain is not all ASCII.
  std::u32string long_label(1500, U'a');
  long_label += U'\u00E9';
  std::string encoded;
  ASSERT_TRUE(url::detail::punycode_encode(long_label, encoded));
  EXPECT_FALSE(url::domain_to_ascii("\xc3\xa9.xn--" + encoded, false).has_value());
  EXPECT_TRUE(url::domain_to_ascii("\xc3\xa9.xn--" + encoded.substr(1000), false).has_value());
  EXPECT_FALSE(url::domain_to_ascii(repeat("\xc3\xa9.", 40000), false).has_value());
  // An ASCII domain has no such work to do and no bound.
  EXPECT_TRUE(url::domain_to_ascii(repeat("a", 100000), false).has_value());
}

}  // namespace
