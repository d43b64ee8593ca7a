#include "find_bar_text.hpp"

namespace veskaro::shell::detail {

namespace {

constexpr unsigned TENS = 10;
constexpr unsigned HUNDREDS = 100;

// Russian counts take one of three noun forms, by the last one or two digits.
std::string_view match_noun(unsigned count) {
  const unsigned last_two = count % HUNDREDS;
  const unsigned last = count % TENS;
  if (last_two >= 11 && last_two <= 14) {
    return "совпадений";
  }
  if (last == 1) {
    return "совпадение";
  }
  if (last >= 2 && last <= 4) {
    return "совпадения";
  }
  return "совпадений";
}

}  // namespace

std::string match_count_text(unsigned count) {
  if (count == 0) {
    return std::string(FIND_NOTHING_FOUND);
  }
  return std::to_string(count) + " " + std::string(match_noun(count));
}

}  // namespace veskaro::shell::detail
