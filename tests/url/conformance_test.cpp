// The web-platform-tests URL data, kept in tests/url/data (its README says where it comes from).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "url/url.hpp"
#include "url_fields.hpp"

namespace {

using nlohmann::json;

// Reads four hex digits at i, in either case, as one 16-bit value, e.g. "00e9" gives 0xE9; gives
// -1 if fewer than four characters remain or any of them is not hex.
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
    // A backslash at the very end is copied as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    // A bad escape gives -1, which is neither high nor low, so its six characters are copied
    // unchanged.
    const int unit = hex4(text, i + 2);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // hex4 succeeded, so at least six characters from i exist and compare cannot start past the
    // end; a high unit followed by a low one is a valid pair and its twelve characters are kept.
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
    // Together with the loop's ++i this skips the six characters of the escape just handled.
    i += 5;
  }
  return out;
}

// Gives nullopt when the file cannot be opened or is not JSON; parse is called with exceptions off
// and returns a discarded value on error.
std::optional<json> load(const std::filesystem::path& path) {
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

// Runs urltestdata-style cases; returns the number that pass.
int run_url_cases(const json& data, int& total) {
  // Counts only object entries in total; strings in the array are comments.
  int passed = 0;
  for (const json& c : data) {
    if (!c.is_object())
      continue;  // comments
    ++total;
    const std::string input = c["input"].get<std::string>();
    SCOPED_TRACE("input: " + input + "  base: " + c["base"].dump());
    std::optional<url::Url> base;
    std::optional<url::Url> result;
    // With a base that does not parse, result stays empty, so the case fails unless failure is
    // expected.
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
    // Only the getters named in the case are compared, and the case passes only if every one of
    // them matches.
    for (const auto& getter : url::fields::GETTERS) {
      const std::string key(getter.name);
      if (!c.contains(key))
        continue;
      const std::string got = getter.read(*result);
      const std::string want = c[key].get<std::string>();
      EXPECT_EQ(got, want) << key;
      ok = ok && got == want;
    }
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

// setters_tests.json: parse href, set one attribute, compare the listed getters.
int run_setter_cases(const json& data, int& total) {
  int passed = 0;
  // Each top-level key names the attribute to set, apart from "comment"; an unknown attribute is
  // reported once and its cases are neither run nor counted.
  for (const auto& [attribute, cases] : data.items()) {
    if (attribute == "comment")
      continue;
    const url::fields::Setter* setter = url::fields::find_setter(attribute);
    if (setter == nullptr) {
      ADD_FAILURE() << "unknown attribute " << attribute;
      continue;
    }
    for (const json& c : cases) {
      ++total;
      const std::string href = c["href"].get<std::string>();
      const std::string value = c["new_value"].get<std::string>();
      SCOPED_TRACE(attribute + " = " + json(value).dump() + " on " + href);
      std::optional<url::Url> u = url::parse(href);
      if (!u) {
        ADD_FAILURE() << "the starting URL does not parse";
        continue;
      }
      setter->write(*u, value);
      bool ok = true;
      for (const auto& [name, want_json] : c["expected"].items()) {
        const url::fields::Getter* getter = url::fields::find_getter(name);
        // Expected fields with no getter are not compared.
        if (getter == nullptr)
          continue;
        const std::string got = getter->read(*u);
        const std::string want = want_json.get<std::string>();
        EXPECT_EQ(got, want) << name;
        ok = ok && got == want;
      }
      // The edited URL must still be a fixed point of parsing.
      const std::optional<url::Url> again = url::parse(u->href());
      EXPECT_TRUE(again && again->href() == u->href()) << u->href();
      passed += ok;
    }
  }
  return passed;
}

// percent-encoding.json, as in a UTF-8 document: the query and the fragment carry the UTF-8
// percent-encoding.
int run_percent_encoding_cases(const json& data, int& total) {
  int passed = 0;
  for (const json& c : data) {
    if (!c.is_object())
      continue;
    ++total;
    const std::string input = c["input"].get<std::string>();
    const std::string want = c["output"]["utf-8"].get<std::string>();
    SCOPED_TRACE("input: " + input);
    // The same input goes into both the query and the fragment, and both must come out as the
    // UTF-8 output after ? and #.
    const std::optional<url::Url> u = url::parse("https://example.com/?" + input + "#" + input);
    if (!u) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    EXPECT_EQ(u->search(), "?" + want);
    EXPECT_EQ(u->hash(), "#" + want);
    passed += u->search() == "?" + want && u->hash() == "#" + want;
  }
  return passed;
}

struct DataFile {
  std::string_view name;
  // The file names hold dots and dashes, so each file also carries a name gtest accepts.
  std::string_view test_name;  // gtest accepts only letters, digits and '_'
  int (*run)(const json& data, int& total);
};

// Each entry becomes one instance of EveryCasePasses; both kinds of URL data share run_url_cases.
const DataFile DATA_FILES[] = {
    {"urltestdata.json", "UrlTestData", run_url_cases},
    {"urltestdata-javascript-only.json", "JavascriptOnlyLoneSurrogates", run_url_cases},
    {"toascii.json", "ToAscii", run_host_cases},
    {"IdnaTestV2.json", "IdnaTestV2", run_host_cases},
    {"setters_tests.json", "Setters", run_setter_cases},
    {"percent-encoding.json", "PercentEncoding", run_percent_encoding_cases},
};

// Names the file in test listings instead of dumping the struct's bytes.
void PrintTo(const DataFile& file, std::ostream* out) {
  *out << file.name;
}

class UrlConformance : public testing::TestWithParam<DataFile> {};

// Missing or unreadable data fails: a run without the data must never pass.
TEST_P(UrlConformance, EveryCasePasses) {
  const DataFile& file = GetParam();
  const std::filesystem::path path = std::filesystem::path(VESKARO_URL_TESTDATA) / file.name;
  const std::optional<json> data = load(path);
  // GTEST_FAIL also returns from the test.
  if (!data)
    GTEST_FAIL() << "conformance data missing or not JSON: " << path;
  int total = 0;
  const int passed = file.run(*data, total);
  // A file that yields no counted case fails too.
  EXPECT_GT(total, 0) << "no cases in " << path;
  // Individual failures are reported by the EXPECTs in the runners; this line only prints the
  // count.
  std::printf("[   INFO   ] %s: %d of %d cases pass\n", std::string(file.name).c_str(), passed,
              total);
}

// Names each instance after test_name rather than the file name.
INSTANTIATE_TEST_SUITE_P(WebPlatformTests, UrlConformance, testing::ValuesIn(DATA_FILES),
                         [](const testing::TestParamInfo<DataFile>& param_info) {
                           return std::string(param_info.param.test_name);
                         });

}  // namespace
