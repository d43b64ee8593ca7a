/*
 * Shortens long failure text to a byte limit without splitting a UTF-8 character, then writes it
 * after a prefix as one line on standard error.
 */
#include "veskaro/shell/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace veskaro::shell {

namespace {

constexpr unsigned char CONTINUATION_MASK = 0xC0;
constexpr unsigned char CONTINUATION_BITS = 0x80;

// UTF-8 continuation bytes have 10 as their top two bits.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & CONTINUATION_MASK) == CONTINUATION_BITS;
}

}  // namespace

std::string shorten_for_report(std::string_view text) {
  if (text.size() <= MAX_REPORTED_TEXT_BYTES) {
    return std::string(text);
  }
  // Room is left for the cut mark, and cut only shrinks, so the result never exceeds
  // MAX_REPORTED_TEXT_BYTES.
  std::size_t cut = MAX_REPORTED_TEXT_BYTES - REPORT_CUT_MARK.size();
  // Back up to the first byte of the character the cut falls in.
  while (cut > 0 && is_continuation_byte(text[cut])) {
    --cut;
  }
  std::string out(text.substr(0, cut));
  out.append(REPORT_CUT_MARK);
  return out;
}

void report_failure(std::string_view prefix, std::string_view detail) {
  const std::string shown = shorten_for_report(detail);
  std::string line;
  line.reserve(prefix.size() + shown.size() + 1);
  line.append(prefix).append(shown).push_back('\n');
  // One write for the whole line, flushed at once so it is out even if the process ends next.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace veskaro::shell
