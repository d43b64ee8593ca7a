#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "commands/arguments.hpp"

namespace {

using veskaro::shell::ErrorKind;
using veskaro::shell::commands::Arguments;
namespace c = veskaro::shell::commands;

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(PageArguments, AcceptsNothingOrOneObject) {
  for (const char* text : {"", "null", "{}", " { } "}) {
    const auto args = Arguments::parse(text);
    ASSERT_TRUE(args.ok()) << text;
    EXPECT_TRUE(args->allow_only({}).ok()) << text;
  }
  const struct {
    std::string text;
    const char* problem;
  } refused[] = {
      {"[]", "expected an object"},
      {"\"path\"", "expected an object"},
      {"42", "expected an object"},
      {"{", "not valid JSON"},
      {"{\"a\":1} {}", "not valid JSON"},
      {"{\"a\":\"\\ud800\"}", "not valid JSON"},  // a lone surrogate is no text
      {"{\"a\":\"\xff\"}", "not valid JSON"},     // nor is a stray byte
      {"{\"a\":" + nested(c::MAX_ARGUMENTS_DEPTH) + "}", "nested deeper"},
      {std::string(c::MAX_ARGUMENTS_BYTES + 1, ' '), "longer than"},
  };
  for (const auto& r : refused) {
    const auto args = Arguments::parse(r.text);
    ASSERT_FALSE(args.ok()) << r.text.substr(0, 40);
    EXPECT_EQ(args.error().kind, ErrorKind::invalid_argument);
    EXPECT_NE(args.error().message.find(r.problem), std::string::npos) << args.error().message;
  }
  EXPECT_TRUE(Arguments::parse("{\"a\":" + nested(c::MAX_ARGUMENTS_DEPTH - 1) + "}").ok());
}

TEST(PageArguments, DeepNestingFailsCleanlyAtAnySize) {
  // A megabyte of brackets is refused by the depth walk, long before anything is built.
  const auto text = std::string(c::MAX_ARGUMENTS_BYTES / 2, '[');
  const auto args = Arguments::parse(text);
  ASSERT_FALSE(args.ok());
  EXPECT_NE(args.error().message.find("nested deeper"), std::string::npos);
}

TEST(PageArguments, TypedMembersNameTheMemberInEveryError) {
  const auto args = Arguments::parse(
      R"({"path": "a\u0000b", "n": 3, "f": 3.5, "big": 1e300, "neg": -1, "list": ["x", 1],
          "obj": {}, "long": ")" +
      std::string(c::MAX_TEXT_BYTES + 1, 'x') + "\"}");
  ASSERT_TRUE(args.ok());

  const auto path = args->required_text("path");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, std::string("a\0b", 3));  // carried with its length, NUL and all

  const struct {
    veskaro::shell::Status status;
    const char* member;
    const char* problem;
  } errors[] = {
      {args->required_text("missing").error(), "missing", "missing"},
      {args->required_text("n").error(), "n", "expected a string, got number"},
      {args->required_text("long").error(), "long", "longer than"},
      {args->required_text_list("list").error(), "list", "item 1 is not a string"},
      {args->required_text_list("obj").error(), "obj", "expected an array"},
      {args->required_integer("f", 0, 10).error(), "f", "expected an integer from 0 to 10"},
      {args->required_integer("big", 0, 10).error(), "big", "expected an integer"},
      {args->required_integer("neg", 0, 10).error(), "neg", "expected an integer"},
      {args->required_integer("path", 0, 10).error(), "path", "got string"},
      {args->allow_only({"path", "n", "big", "neg", "list", "obj", "long"}).error(), "f",
       "not taken by this command"},
  };
  for (const auto& e : errors) {
    ASSERT_FALSE(e.status.ok()) << e.member;
    EXPECT_EQ(e.status.error().kind, ErrorKind::invalid_argument);
    EXPECT_NE(e.status.error().message.find(std::string("'") + e.member + "'"), std::string::npos)
        << e.status.error().message;
    EXPECT_NE(e.status.error().message.find(e.problem), std::string::npos)
        << e.status.error().message;
  }
  EXPECT_EQ(*args->required_integer("n", 0, 10), 3);
  EXPECT_FALSE(args->optional_text("absent")->has_value());
  EXPECT_TRUE(args->optional_value("absent").is_null());
  EXPECT_TRUE(args->optional_value("obj").is_object());
}

}  // namespace

namespace {

// Found by the fuzz target: a float at 2^63 passed the range check against INT64_MAX (which
// rounds up to 2^63 as a double) and its conversion was undefined.
TEST(PageArguments, FloatsAtTheEdgesOfTheSignedRangeAreCheckedExactly) {
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* value;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"9223372036854775808.0", std::nullopt},
      {"1e300", std::nullopt},
      {"-9223372036854775808.0", MIN},
      {"-1e300", std::nullopt},
      {"9007199254740992.0", std::int64_t{1} << 53},
  };
  for (const auto& c : cases) {
    const auto args = Arguments::parse(std::string("{\"x\":") + c.value + "}");
    ASSERT_TRUE(args.ok()) << c.value;
    const auto got = args->required_integer("x", MIN, MAX);
    EXPECT_EQ(got.ok() ? std::optional(*got) : std::nullopt, c.expected) << c.value;
  }
}

}  // namespace
