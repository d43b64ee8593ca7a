/*
 * Converts between UTF-8 and UTF-16 for Windows calls and turns error codes into text. Each
 * conversion first measures with no output buffer, then converts into a buffer of exactly that
 * size. Empty input, input longer than INT_MAX units and a failed measurement all give an empty
 * text. os_error_text builds on system_message, while hresult_text formats the number without
 * asking the system.
 */
#include "win32_text.hpp"

#include <climits>
#include <cstdint>

namespace veskaro::shell::win32 {

namespace {

// No insert arguments are ever passed, and the width mask keeps the message on one line.
constexpr DWORD MESSAGE_FLAGS =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
// Counted in wchar_t units; a longer message makes FormatMessageW return 0, and the fallback text
// is used.
constexpr DWORD MESSAGE_CAPACITY = 512;

}  // namespace

std::wstring widen(std::string_view text) {
  // The conversion calls take int lengths, so longer input cannot be passed.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  // With an explicit length, the count and the result include no terminating NUL.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string narrow(const wchar_t* text) {
  return text == nullptr ? std::string{} : narrow(std::wstring_view(text));
}

std::string system_message(DWORD code) {
  wchar_t buffer[MESSAGE_CAPACITY] = {};
  const DWORD length =
      ::FormatMessageW(MESSAGE_FLAGS, nullptr, code, 0, buffer, MESSAGE_CAPACITY, nullptr);
  std::wstring_view text(buffer, length);
  // Strips trailing spaces and line breaks that some system messages end with.
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return "error " + std::to_string(code);
  }
  return narrow(text);
}

std::string os_error_text(DWORD code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT code) {
  static constexpr std::string_view DIGITS = "0123456789ABCDEF";
  constexpr int NIBBLES = 8;
  constexpr unsigned NIBBLE_BITS = 4;
  constexpr unsigned NIBBLE_MASK = 0xF;
  std::string text = "0x" + std::string(NIBBLES, '0');
  // Unsigned, so that a negative HRESULT shifts in zeros: 0x80070002 fills text from its last
  // digit back to 0x80070002, always ten characters.
  auto value = static_cast<std::uint32_t>(code);
  for (int i = NIBBLES - 1; i >= 0; --i, value >>= NIBBLE_BITS) {
    text[static_cast<std::size_t>(i) + 2] = DIGITS[value & NIBBLE_MASK];
  }
  return text;
}

}  // namespace veskaro::shell::win32
