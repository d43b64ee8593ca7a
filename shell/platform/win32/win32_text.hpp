// UTF-8 <-> UTF-16 at the Windows API boundary, and system error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace veskaro::shell::win32 {

// Invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::wstring widen(std::string_view text);
// An unpaired surrogate becomes U+FFFD; a null pointer gives an empty text.
[[nodiscard]] std::string narrow(const wchar_t* text);
[[nodiscard]] std::string narrow(std::wstring_view text);

// The system's message for a Win32 error code, without the trailing line break.
[[nodiscard]] std::string system_message(DWORD code);
// "<system message> (os error N)", the form every failing system call reports in.
[[nodiscard]] std::string os_error_text(DWORD code);

// "0x80070002": an HRESULT as the documentation writes it.
[[nodiscard]] std::string hresult_text(HRESULT code);

}  // namespace veskaro::shell::win32
