// File operations on Windows: wide-character paths, and a replacement that never leaves the
// file half written.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "../../src/platform_files.hpp"
#include "win32_handle.hpp"
#include "win32_text.hpp"

namespace veskaro::shell::detail {

namespace {

// The temporary file has one fixed name beside the target, the path plus .tmp, so that
// replace_file and remove_stale_replacements agree on it.
constexpr std::wstring_view TEMP_SUFFIX = L".tmp";
// Serves as both the read buffer size and the largest single WriteFile count, because a DWORD
// count cannot carry every size_t length.
constexpr DWORD READ_CHUNK = DWORD{64} * 1024;

ErrorKind kind_of(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ErrorKind::not_found
                                                                      : ErrorKind::platform;
}

Error os_error(DWORD code, const std::string& what) {
  return Error{kind_of(code), what + ": " + win32::os_error_text(code)};
}

Error too_large(const std::string& path) {
  return Error{ErrorKind::invalid_argument,
               path + " is larger than " + std::to_string(OWN_FILE_LIMIT_BYTES) + " bytes"};
}

Status write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Each call writes at most 64 KiB; a partial write advances by the count actually written, and
    // the loop sends the rest.
    const DWORD chunk = bytes.size() > READ_CHUNK ? READ_CHUNK : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (::WriteFile(file, bytes.data(), chunk, &written, nullptr) == FALSE) {
      return os_error(::GetLastError(), "cannot write");
    }
    bytes.remove_prefix(written);
  }
  return success();
}

Status fill_new_file(const std::wstring& temp_path, std::string_view contents) {
  // Share mode 0 keeps other processes from opening the temporary file while it is written;
  // CREATE_ALWAYS truncates one left behind by an earlier failed save.
  const win32::UniqueHandle file = win32::own_handle(::CreateFileW(
      temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return os_error(::GetLastError(), "cannot create a file next to the state file");
  }
  if (auto written = write_all(file.get(), contents); !written) {
    return written;
  }
  // The data is flushed to the disk before the move, so the target name never points at content
  // that is not yet written.
  if (::FlushFileBuffers(file.get()) == FALSE) {
    return os_error(::GetLastError(), "cannot flush");
  }
  return success();
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  // FILE_SHARE_WRITE lets the file be read even while another process has it open for writing.
  const win32::UniqueHandle file = win32::own_handle(
      ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return os_error(::GetLastError(), "cannot open " + path);
  }
  // A pipe or console in the file's place is refused, so only disk files are read.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    return Error{ErrorKind::invalid_argument, path + " is not a regular file"};
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) == FALSE) {
    return os_error(::GetLastError(), "cannot inspect " + path);
  }
  if (static_cast<unsigned long long>(size.QuadPart) > OWN_FILE_LIMIT_BYTES) {
    return too_large(path);
  }
  std::string contents;
  std::string chunk(READ_CHUNK, '\0');
  for (;;) {
    // The file may grow while it is read.
    if (contents.size() > OWN_FILE_LIMIT_BYTES) {
      // The limit is checked before each read, so the contents can pass it by up to one chunk
      // before they are refused.
      return too_large(path);
    }
    DWORD got = 0;
    if (::ReadFile(file.get(), chunk.data(), READ_CHUNK, &got, nullptr) == FALSE) {
      return os_error(::GetLastError(), "cannot read " + path);
    }
    if (got == 0) {
      return contents;
    }
    contents.append(chunk.data(), got);
  }
}

// The temporary file has one fixed name here, reused by the next save; removed all the same.
void remove_stale_replacements(const std::string& path) {
  (void)::DeleteFileW((win32::widen(path) + std::wstring(TEMP_SUFFIX)).c_str());
}

Status create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(win32::widen(path)), error);
  if (error) {
    return Error{ErrorKind::platform, "cannot create " + path + ": " + error.message()};
  }
  return success();
}

Status replace_file(const std::string& path, std::string_view contents) {
  const std::wstring target = win32::widen(path);
  const std::wstring temp_path = target + std::wstring(TEMP_SUFFIX);
  auto filled = fill_new_file(temp_path, contents);
  // MOVEFILE_REPLACE_EXISTING swaps the target in one step, so readers see the old or the new
  // content whole; MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
  if (filled && ::MoveFileExW(temp_path.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
    filled = os_error(::GetLastError(), "cannot replace " + path);
  }
  // On any failure, a failed move included, the temporary file is deleted and the error is
  // returned.
  if (!filled) {
    ::DeleteFileW(temp_path.c_str());
    return filled;
  }
  return success();
}

}  // namespace veskaro::shell::detail
