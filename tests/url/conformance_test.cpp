// The web-platform-tests URL data, read from VESKARO_SHARED_TESTDATA/url (never copied here).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "url/url.hpp"

namespace {

using nlohmann::json;

int hex4(const std::string& s, std::size_t i) {
  if (i + 4 > s.size())
    return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v |= c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v |= c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return v;
}

// The JSON decoder rejects lone UTF-16 surrogate escapes. A browser hands the parser U+FFFD for
// them (USVString conversion), so rewrite them to \uFFFD before decoding.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const int unit = hex4(text, i + 2);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && text.compare(i + 6, 2, "\\u") == 0) {
      const int next = hex4(text, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
        continue;
      }
    }
    if (high || low) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 5;
  }
  return out;
}

std::optional<json> load(const char* name) {
  const std::filesystem::path path = std::filesystem::path(VESKARO_URL_TESTDATA) / name;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  json data = json::parse(replace_lone_surrogates(text.str()), nullptr, false);
  if (data.is_discarded())
    return std::nullopt;
  return data;
}

#define LOAD_OR_SKIP(var, name)               \
  const std::optional<json> var = load(name); \
  if (!var)                                   \
  GTEST_SKIP() << "skipped: conformance data not found"

void report(const char* file, int passed, int total) {
  std::printf("[   INFO   ] %s: %d of %d cases pass\n", file, passed, total);
}

// Runs urltestdata-style cases; returns the number that pass.
int run_url_cases(const json& data, int& total) {
  int passed = 0;
  for (const json& c : data) {
    if (!c.is_object())
      continue;  // comments
    ++total;
    const std::string input = c["input"].get<std::string>();
    SCOPED_TRACE("input: " + input + "  base: " + c["base"].dump());
    std::optional<url::Url> base;
    std::optional<url::Url> result;
    if (!c["base"].is_null())
      base = url::parse(c["base"].get<std::string>());
    if (c["base"].is_null() || base)
      result = url::parse(input, base ? &*base : nullptr);

    if (c.contains("failure") && c["failure"] == true) {
      EXPECT_FALSE(result.has_value()) << "parsed as " << result->href();
      passed += !result;
      continue;
    }
    if (!result) {
      ADD_FAILURE() << "failed to parse; expected " << c["href"];
      continue;
    }
    bool ok = true;
    auto check = [&](const char* key, std::string_view got) {
      if (!c.contains(key))
        return;
      const std::string want = c[key].get<std::string>();
      EXPECT_EQ(got, want) << key;
      ok = ok && got == want;
    };
    const url::Url& u = *result;
    check("href", u.href());
    check("origin", u.origin());
    check("protocol", u.protocol());
    check("username", u.username());
    check("password", u.password());
    check("host", u.host());
    check("hostname", u.hostname());
    check("port", u.port());
    check("pathname", u.pathname());
    check("search", u.search());
    check("hash", u.hash());
    passed += ok;
  }
  return passed;
}

// toascii.json and IdnaTestV2.json: run as new URL("https://" + input + "/x").
int run_host_cases(const json& data, int& total) {
  int passed = 0;
  for (const json& c : data) {
    if (!c.is_object())
      continue;
    const std::string input = c["input"].get<std::string>();
    if (input.empty())
      continue;
    ++total;
    SCOPED_TRACE("input: " + input);
    const std::optional<url::Url> u = url::parse("https://" + input + "/x");
    const json& output = c.contains("output") ? c["output"] : c["input"];
    if (output.is_null()) {
      EXPECT_FALSE(u.has_value()) << "parsed as " << u->href();
      passed += !u;
      continue;
    }
    const std::string want = output.get<std::string>();
    if (!u) {
      ADD_FAILURE() << "failed; expected host " << want;
      continue;
    }
    EXPECT_EQ(u->host(), want);
    EXPECT_EQ(u->hostname(), want);
    EXPECT_EQ(u->pathname(), "/x");
    EXPECT_EQ(u->href(), "https://" + want + "/x");
    passed += u->host() == want && u->hostname() == want && u->pathname() == "/x";
  }
  return passed;
}

TEST(UrlConformance, UrlTestData) {
  LOAD_OR_SKIP(data, "urltestdata.json");
  int total = 0;
  const int passed = run_url_cases(*data, total);
  report("urltestdata.json", passed, total);
}

TEST(UrlConformance, JavascriptOnlyLoneSurrogates) {
  LOAD_OR_SKIP(data, "urltestdata-javascript-only.json");
  int total = 0;
  const int passed = run_url_cases(*data, total);
  report("urltestdata-javascript-only.json", passed, total);
}

TEST(UrlConformance, ToAscii) {
  LOAD_OR_SKIP(data, "toascii.json");
  int total = 0;
  const int passed = run_host_cases(*data, total);
  report("toascii.json", passed, total);
}

TEST(UrlConformance, IdnaTestV2) {
  LOAD_OR_SKIP(data, "IdnaTestV2.json");
  int total = 0;
  const int passed = run_host_cases(*data, total);
  report("IdnaTestV2.json", passed, total);
}

// setters_tests.json: parse href, set one attribute, compare the listed getters.
TEST(UrlConformance, Setters) {
  LOAD_OR_SKIP(data, "setters_tests.json");
  int total = 0, passed = 0;
  for (const auto& [attribute, cases] : data->items()) {
    if (attribute == "comment")
      continue;
    for (const json& c : cases) {
      ++total;
      const std::string href = c["href"].get<std::string>();
      const std::string value = c["new_value"].get<std::string>();
      SCOPED_TRACE(attribute + " = " + json(value).dump() + " on " + href);
      std::optional<url::Url> u = url::parse(href);
      ASSERT_TRUE(u.has_value());
      if (attribute == "href") {
        (void)u->set_href(value);
      } else if (attribute == "protocol") {
        u->set_protocol(value);
      } else if (attribute == "username") {
        u->set_username(value);
      } else if (attribute == "password") {
        u->set_password(value);
      } else if (attribute == "host") {
        u->set_host(value);
      } else if (attribute == "hostname") {
        u->set_hostname(value);
      } else if (attribute == "port") {
        u->set_port(value);
      } else if (attribute == "pathname") {
        u->set_pathname(value);
      } else if (attribute == "search") {
        u->set_search(value);
      } else if (attribute == "hash") {
        u->set_hash(value);
      } else {
        ADD_FAILURE() << "unknown attribute " << attribute;
        continue;
      }
      bool ok = true;
      for (const auto& [getter, want_json] : c["expected"].items()) {
        const std::string want = want_json.get<std::string>();
        std::string got;
        if (getter == "href") {
          got = u->href();
        } else if (getter == "protocol") {
          got = u->protocol();
        } else if (getter == "username") {
          got = u->username();
        } else if (getter == "password") {
          got = u->password();
        } else if (getter == "host") {
          got = u->host();
        } else if (getter == "hostname") {
          got = u->hostname();
        } else if (getter == "port") {
          got = u->port();
        } else if (getter == "pathname") {
          got = u->pathname();
        } else if (getter == "search") {
          got = u->search();
        } else if (getter == "hash") {
          got = u->hash();
        } else {
          continue;
        }
        EXPECT_EQ(got, want) << getter;
        ok = ok && got == want;
      }
      // The edited URL must still be a fixed point of parsing.
      const std::optional<url::Url> again = url::parse(u->href());
      EXPECT_TRUE(again && again->href() == u->href()) << u->href();
      passed += ok;
    }
  }
  report("setters_tests.json", passed, total);
}

// A UTF-8 document: the query and the fragment carry the UTF-8 percent-encoding.
TEST(UrlConformance, PercentEncoding) {
  LOAD_OR_SKIP(data, "percent-encoding.json");
  int total = 0, passed = 0;
  for (const json& c : *data) {
    if (!c.is_object())
      continue;
    ++total;
    const std::string input = c["input"].get<std::string>();
    const std::string want = c["output"]["utf-8"].get<std::string>();
    SCOPED_TRACE("input: " + input);
    const std::optional<url::Url> u = url::parse("https://example.com/?" + input + "#" + input);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->search(), "?" + want);
    EXPECT_EQ(u->hash(), "#" + want);
    passed += u->search() == "?" + want && u->hash() == "#" + want;
  }
  report("percent-encoding.json", passed, total);
}

}  // namespace
