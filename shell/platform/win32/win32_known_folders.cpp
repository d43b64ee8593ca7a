/*
 * Maps each UserFolder to a Windows known folder and asks the shell for its path in UTF-8. The
 * temp folder has no known-folder id here and comes from GetTempPathW instead. The detail
 * functions offer this as the system answer for every UserFolder.
 */
#include "win32_known_folders.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "../../src/system_folders.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::win32 {

namespace {

// Config roams with the user; data and cache share the local app-data folder.
const KNOWNFOLDERID* folder_id(UserFolder folder) {
  switch (folder) {
    case UserFolder::home:
      return &FOLDERID_Profile;
    case UserFolder::desktop:
      return &FOLDERID_Desktop;
    case UserFolder::documents:
      return &FOLDERID_Documents;
    case UserFolder::downloads:
      return &FOLDERID_Downloads;
    case UserFolder::pictures:
      return &FOLDERID_Pictures;
    case UserFolder::music:
      return &FOLDERID_Music;
    case UserFolder::videos:
      return &FOLDERID_Videos;
    case UserFolder::config:
      return &FOLDERID_RoamingAppData;
    case UserFolder::data:
    case UserFolder::cache:
      return &FOLDERID_LocalAppData;
    case UserFolder::temp:
      // nullptr sends known_folder to temp_folder; the return after the switch covers values
      // outside the enum.
      return nullptr;
  }
  return nullptr;
}

Result<std::string> temp_folder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  // The length excludes the NUL, and a value above MAX_PATH is the size a longer path would need,
  // so that path did not fit.
  if (length == 0 || length > MAX_PATH) {
    return Error{ErrorKind::not_found, "no temporary folder: " + os_error_text(::GetLastError())};
  }
  std::wstring_view folder(path, length);
  if (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) {
    folder.remove_suffix(1);
  }
  return narrow(folder);
}

}  // namespace

Result<std::string> known_folder(UserFolder folder) {
  const KNOWNFOLDERID* id = folder_id(folder);
  if (id == nullptr) {
    return temp_folder();
  }
  CoTaskText path;
  const HRESULT found = ::SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, path.put());
  std::string text = SUCCEEDED(found) ? narrow(path.get()) : std::string{};
  // A path that converts to an empty text is reported as not found, like a failed call.
  if (FAILED(found) || text.empty()) {
    return Error{ErrorKind::not_found,
                 "this folder is not configured for the user (" + hresult_text(found) + ")"};
  }
  return text;
}

}  // namespace veskaro::shell::win32

namespace veskaro::shell::detail {

// Every folder, temp included, is answered by the system on Windows.
bool is_system_folder(UserFolder /*folder*/) noexcept {
  return true;
}

Result<std::string> system_folder(UserFolder folder) {
  return win32::known_folder(folder);
}

}  // namespace veskaro::shell::detail
