/*
 * Checks that a string is a semantic version: MAJOR.MINOR.PATCH, with an optional pre-release
 * after '-' and build metadata after '+'. check_semantic_version first cuts off the build part at
 * the first '+', then the pre-release at the first '-' of what is left, and checks each with
 * check_identifiers. It then splits the rest at its first two dots and checks each number with
 * parse_number. It reports only success or the first error found; the numbers themselves are not
 * returned.
 */
#include "veskaro/shell/version.hpp"

#include <charconv>
#include <cstdint>
#include <string>

namespace veskaro::shell {

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) noexcept {
  for (const char c : text) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

// A numeric part: digits only, no leading zero unless it is "0", fits in 64 bits.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  // Empty text and non-digit text are refused before from_chars is called, so an input such as
  // "12a" never gets as far as the conversion.
  if (text.empty() || !all_digits(text)) {
    return Error{ErrorKind::invalid_argument, std::string(what) + " is not a number"};
  }
  // Example: "01" is refused here, while "0" passes.
  if (text.size() > 1 && text.front() == '0') {
    return Error{ErrorKind::invalid_argument, std::string(what) + " has a leading zero"};
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Every character is a digit by now, so a failure here means overflow. For example,
  // 18446744073709551616, one past the largest uint64 value, gives result_out_of_range.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return Error{ErrorKind::invalid_argument, std::string(what) + " is too large"};
  }
  return value;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
Status check_identifiers(std::string_view text, bool numeric_rules, std::string_view what) {
  // Walks the identifiers from dot to dot. A leading, trailing or doubled dot gives an empty part,
  // which is refused.
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) {
      return Error{ErrorKind::invalid_argument, std::string(what) + " has an empty identifier"};
    }
    for (const char c : part) {
      if (!is_identifier_char(c)) {
        return Error{ErrorKind::invalid_argument,
                     std::string(what) + " has a character outside [0-9A-Za-z-]"};
      }
    }
    // Only all-digit parts count as numeric. With numeric_rules set (pre-release), "0a1" passes
    // and "01" fails; build metadata allows both.
    if (numeric_rules && part.size() > 1 && part.front() == '0' && all_digits(part)) {
      return Error{ErrorKind::invalid_argument,
                   std::string(what) + " has a numeric identifier with a leading zero"};
    }
    if (dot == std::string_view::npos) {
      return success();
    }
    start = dot + 1;
  }
}

}  // namespace

Status check_semantic_version(std::string_view text) {
  auto core = text;
  // '+' is split off before '-' because build metadata may itself contain '-'. For example,
  // "1.0.0-rc.1+build-5" gives the build part "build-5" and the pre-release "rc.1".
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    if (auto status = check_identifiers(core.substr(plus + 1), false, "build metadata"); !status) {
      return status;
    }
    core = core.substr(0, plus);
  }
  // The first '-' left in the text starts the pre-release, so "1.0.0-x-y" gives the pre-release
  // "x-y".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    if (auto status = check_identifiers(core.substr(dash + 1), true, "pre-release"); !status) {
      return status;
    }
    core = core.substr(0, dash);
  }
  const auto first_dot = core.find('.');
  const auto second_dot =
      first_dot == std::string_view::npos ? first_dot : core.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) {
    return Error{ErrorKind::invalid_argument,
                 "version '" + std::string(text) + "' is not MAJOR.MINOR.PATCH"};
  }
  const auto major = parse_number(core.substr(0, first_dot), "major version");
  const auto minor =
      parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor version");
  const auto patch = parse_number(core.substr(second_dot + 1), "patch version");
  // All three numbers are parsed first. The first failure, in major, minor, patch order, is then
  // reported with the whole text quoted.
  for (const auto* part : {&major, &minor, &patch}) {
    if (!*part) {
      return Error{ErrorKind::invalid_argument,
                   "version '" + std::string(text) + "': " + part->error().message};
    }
  }
  return success();
}

}  // namespace veskaro::shell
