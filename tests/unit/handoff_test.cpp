/*
 * Tests two encodings that a second copy of the program uses to pass its working directory,
 * arguments and activation token to the running copy. The Windows text form joins the directory
 * and arguments with "|" and ends them with one NUL. It carries no token, cannot round-trip an
 * argument holding a bar, and its decoder turns ill-formed UTF-8 into U+FFFD. The socket message
 * is a magic, a version byte and a body length, then length-prefixed fields; it round-trips NULs
 * and bars, is capped at MAX_HANDOFF_MESSAGE_BYTES, and its decoder accepts only exactly one
 * well-formed message.
 */
#include "handoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veskaro::shell::Result;
using veskaro::shell::detail::decode_handoff_message;
using veskaro::shell::detail::decode_windows_handoff;
using veskaro::shell::detail::encode_handoff_message;
using veskaro::shell::detail::encode_handoff_message_within_bound;
using veskaro::shell::detail::encode_windows_handoff;
using veskaro::shell::detail::MAX_HANDOFF_MESSAGE_BYTES;
using veskaro::shell::detail::SecondInstance;

using namespace std::string_literals;

// The UTF-8 encoding of U+FFFD, the replacement character.
const std::string FFFD = "\xEF\xBF\xBD";

// EXPECT rather than ASSERT, so one failure shows every field that differs.
void expect_same(const SecondInstance& actual, const SecondInstance& expected) {
  EXPECT_EQ(actual.cwd, expected.cwd);
  EXPECT_EQ(actual.args, expected.args);
  EXPECT_EQ(actual.activation_token, expected.activation_token);
}

Result<SecondInstance> decode_windows(const std::string& bytes) {
  // Passes the whole string size, so a NUL inside the string and the bytes after it stay within
  // what the decoder sees.
  return decode_windows_handoff(bytes.data(), bytes.size());
}

TEST(WindowsHandoffText, IsTheWorkingDirectoryThenTheArgumentsJoinedWithBarsAndOneNul) {
  const auto text = encode_windows_handoff({.args = {"C:\\veskaro.exe", "--x", "a b"},
                                            .cwd = "C:\\Users\\Ann",
                                            .activation_token = "t"});
  ASSERT_TRUE(text);
  // The `s` suffix keeps the trailing NUL in the expected string; the token "t" does not appear.
  EXPECT_EQ(*text, "C:\\Users\\Ann|C:\\veskaro.exe|--x|a b\0"s);
}

TEST(WindowsHandoffText, DecodesWhatTheOtherCopySends) {
  // By UTF-8 rules: E0 must be followed by A0 to BF and ED by 80 to 9F, so each lone lead and each
  // stray continuation byte becomes its own replacement. F0 9F 98 lacks only its last byte and so
  // is one. F4 90 lies above U+10FFFF, which gives four, and C0 is never valid, which gives two.
  const struct {
    std::string bytes;
    std::string cwd;
    std::vector<std::string> args;
  } cases[] = {
      {"C:\\w|C:\\v.exe|--x\0"s, "C:\\w", {"C:\\v.exe", "--x"}},
      // A "|" inside an argument splits it; the receiver never reads the arguments.
      {"C:\\w|v.exe|a|b\0"s, "C:\\w", {"v.exe", "a", "b"}},
      // Only the first "|" ends the working directory.
      {"|v.exe\0"s, "", {"v.exe"}},
      {"C:\\w|\0"s, "C:\\w", {""}},
      {"C:\\w\0"s, "C:\\w", {}},
      {"\0"s, "", {}},
      // Reading stops at the first NUL.
      {"C:\\w|v.exe\0|ignored\0"s, "C:\\w", {"v.exe"}},
      // Each maximal ill-formed sequence becomes one U+FFFD.
      {"\xFF|a\xC3\0"s, FFFD, {"a" + FFFD}},
      {"\xE0\x80|\xED\xA0\x80\0"s, FFFD + FFFD, {FFFD + FFFD + FFFD}},
      {"\xF0\x9F\x98|\xF0\x9F\x98\x80\0"s, FFFD, {"\xF0\x9F\x98\x80"}},
      {"\xF4\x90\x80\x80|\xC0\xAF\0"s, FFFD + FFFD + FFFD + FFFD, {FFFD + FFFD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto decoded = decode_windows(c.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->cwd, c.cwd);
    EXPECT_EQ(decoded->args, c.args);
    // The text form has no token field, so every decode leaves it empty.
    EXPECT_EQ(decoded->activation_token, "");
  }
}

TEST(WindowsHandoffText, RoundTripsWhenNoArgumentHoldsABar) {
  // The empty last argument comes back because the text ends "|" then NUL, which decodes to one
  // empty argument.
  const SecondInstance start{
      .args = {"/usr/bin/veskaro", "привет", ""}, .cwd = "/home/ann", .activation_token = ""};
  const auto text = encode_windows_handoff(start);
  ASSERT_TRUE(text);
  const auto decoded = decode_windows(*text);
  ASSERT_TRUE(decoded);
  expect_same(*decoded, start);
}

TEST(WindowsHandoffText, WithoutATerminatingNulWithinTheGivenBytesIsMalformed) {
  // Each case lacks a NUL within the byte count it passes, including a count of zero.
  EXPECT_FALSE(decode_windows_handoff(nullptr, 0));
  EXPECT_FALSE(decode_windows_handoff(nullptr, 8));
  EXPECT_FALSE(decode_windows_handoff("a|b\0", 0));
  EXPECT_FALSE(decode_windows("C:\\w|v.exe"));
  // The NUL lies one byte past what the sender said it sent.
  const std::string text = "C:\\w|v.exe\0"s;
  // The count stops one byte short, leaving the NUL outside it.
  EXPECT_FALSE(decode_windows_handoff(text.data(), text.size() - 1));
}

TEST(WindowsHandoffText, RefusesToEncodeANulThatWouldCutTheTextShort) {
  // A NUL in an argument or in the directory would end decoding early, so the encoder fails
  // instead.
  EXPECT_FALSE(encode_windows_handoff({.args = {"v\0x"s}, .cwd = "/", .activation_token = ""}));
  EXPECT_FALSE(encode_windows_handoff({.args = {"v"}, .cwd = "/\0x"s, .activation_token = ""}));
}

TEST(SocketHandoffMessage, RoundTripsAnyBytesInEveryField) {
  // The cases cover bars, NULs, an empty token, no arguments and non-ASCII text.
  const SecondInstance cases[] = {
      {.args = {"/usr/bin/veskaro-desktop", "https://veskaro.ru/a|b", "x y"},
       .cwd = "/home/ann",
       .activation_token = "openbox-42_TIME1234"},
      {.args = {"a\0b"s, "|", "||", ""}, .cwd = "/with|bar\0nul"s, .activation_token = "\0"s},
      {.args = {}, .cwd = "", .activation_token = ""},
      {.args = {"привет", "\xF0\x9F\x98\x80"}, .cwd = "/домой", .activation_token = ""},
  };
  for (const auto& start : cases) {
    SCOPED_TRACE(testing::PrintToString(start.args));
    const auto message = encode_handoff_message(start);
    ASSERT_TRUE(message);
    const auto decoded = decode_handoff_message(*message);
    ASSERT_TRUE(decoded);
    expect_same(*decoded, start);
  }
}

TEST(SocketHandoffMessage, IsMagicVersionLengthThenLengthPrefixedFields) {
  const auto message = encode_handoff_message({.args = {"a"}, .cwd = "/", .activation_token = "t"});
  ASSERT_TRUE(message);
  // Nine header bytes, then 4-byte little-endian lengths: the directory (4+1), the token (4+1),
  // the argument count 1 (4) and "a" (4+1). That makes 19 body bytes, which is 0x13.
  EXPECT_EQ(*message,
            "VKHO\x01\x13\0\0\0"
            "\x01\0\0\0/"
            "\x01\0\0\0t"
            "\x01\0\0\0"
            "\x01\0\0\0a"s);
}

TEST(SocketHandoffMessage, TurnsInvalidUtf8IntoReplacementCharacters) {
  // Each field is cleaned on its own; the three bytes ED A0 80 give three replacements, as in the
  // text form.
  const auto message = encode_handoff_message(
      {.args = {"a\xFF"}, .cwd = "\xC3", .activation_token = "\xED\xA0\x80"});
  ASSERT_TRUE(message);
  const auto decoded = decode_handoff_message(*message);
  ASSERT_TRUE(decoded);
  expect_same(*decoded,
              {.args = {"a" + FFFD}, .cwd = FFFD, .activation_token = FFFD + FFFD + FFFD});
}

TEST(SocketHandoffMessage, IsBoundedAndCutsArgumentsToTheProgramNameToFit) {
  // The two halves alone reach the bound, so with the header and the other fields the message is
  // too large.
  const std::string half(MAX_HANDOFF_MESSAGE_BYTES / 2, 'x');
  const SecondInstance start{
      .args = {"/usr/bin/veskaro-desktop", half, half}, .cwd = "/", .activation_token = "tok"};
  EXPECT_FALSE(encode_handoff_message(start));

  // Keeps only the first argument, the program path, and leaves the directory and token whole.
  const auto fitted = encode_handoff_message_within_bound(start);
  ASSERT_TRUE(fitted);
  EXPECT_LE(fitted->size(), MAX_HANDOFF_MESSAGE_BYTES);
  const auto decoded = decode_handoff_message(*fitted);
  ASSERT_TRUE(decoded);
  expect_same(*decoded,
              {.args = {"/usr/bin/veskaro-desktop"}, .cwd = "/", .activation_token = "tok"});

  // The token alone fills the bound, so dropping arguments cannot make the message fit.
  const SecondInstance hopeless{.args = {"v"}, .cwd = "/", .activation_token = half + half};
  EXPECT_FALSE(encode_handoff_message_within_bound(hopeless));
}

TEST(SocketHandoffMessage, RefusesAnythingButOneWellFormedMessage) {
  // In this message, bytes 0 to 3 are the magic, 4 is the version, 5 to 8 are the body length, 9
  // starts the directory's length and 19 starts the argument count.
  const std::string good =
      *encode_handoff_message({.args = {"a", "b"}, .cwd = "/", .activation_token = "t"});
  // Returns a copy of `good` with one byte replaced.
  auto with_byte = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut short", good.substr(0, 6)},
      {"header alone", good.substr(0, 9)},
      {"body cut short", good.substr(0, good.size() - 1)},
      {"bytes after the message", good + "x"},
      {"other magic", with_byte(0, 'X')},
      {"other version", with_byte(4, '\x02')},
      {"declared body longer than the bound", "VKHO\x01\xFF\xFF\xFF\x7F"s + good.substr(9)},
      {"declared body shorter than sent", with_byte(5, static_cast<char>(good[5] - 1))},
      {"field longer than the body", with_byte(9, '\x7F')},
      {"argument count beyond the body", with_byte(19, '\x7F')},
      {"argument count with room left over", with_byte(19, '\x01')},
  };
  for (const auto& c : cases) {
    // Names the failing case, because the byte strings are hard to read in the output.
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decode_handoff_message(c.bytes));
  }
}

}  // namespace
