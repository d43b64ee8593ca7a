/*
 * Hands addresses to the shell's default handler and shows files in their folder. Each shell
 * failure comes back as an Error value instead of a dialog.
 */
#include "win32_opener.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "win32_text.hpp"

namespace veskaro::shell::win32 {

Status open_with_default_handler(std::string_view url) {
  const std::wstring address = widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error box: a failure comes back as a value, and a modal box would hold the window up.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  // With SEE_MASK_NOASYNC the call returns only after the launch, so GetLastError reports this
  // launch.
  if (::ShellExecuteExW(&info) == FALSE) {
    return Error{ErrorKind::platform, os_error_text(::GetLastError())};
  }
  return success();
}

Status reveal_in_folder(std::string_view path) {
  std::wstring file = widen(path);
  // The shell's parser wants backslashes: "C:/a/b.txt" is looked up as "C:\a\b.txt".
  for (auto& c : file) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(file.c_str());
  if (item == nullptr) {
    return Error{ErrorKind::not_found, "cannot find " + std::string(path)};
  }
  // The file itself is passed with no child items, so the shell opens its parent folder with the
  // file selected.
  const HRESULT shown = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ::ILFree(item);
  if (FAILED(shown)) {
    return Error{ErrorKind::platform,
                 "cannot show " + std::string(path) + " (" + hresult_text(shown) + ")"};
  }
  return success();
}

}  // namespace veskaro::shell::win32
