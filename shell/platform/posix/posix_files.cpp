// File operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "../../src/platform_files.hpp"
#include "descriptor.hpp"

namespace veskaro::shell::detail {

namespace {

using posix::UniqueFd;

constexpr std::string_view TEMP_SUFFIX = ".XXXXXX";
constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

Error os_error(ErrorKind kind, const std::string& what, int code) {
  return Error{kind, what + ": " + std::strerror(code)};
}

Error too_large(const std::string& path) {
  return Error{ErrorKind::invalid_argument,
               path + " is larger than " + std::to_string(OWN_FILE_LIMIT_BYTES) + " bytes"};
}

// What mkostemp makes of TEMP_SUFFIX: the same number of letters, digits or the like.
bool is_replacement_name(std::string_view name, std::string_view base) {
  const auto random_part = TEMP_SUFFIX.size() - 1;
  if (name.size() != base.size() + TEMP_SUFFIX.size() || !name.starts_with(base) ||
      name[base.size()] != '.') {
    return false;
  }
  const auto tail = name.substr(base.size() + 1);
  return tail.size() == random_part && std::ranges::all_of(tail, [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

ErrorKind kind_of(int code) {
  return code == ENOENT || code == ENOTDIR ? ErrorKind::not_found : ErrorKind::platform;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      const int code = errno;
      if (code == EINTR) {
        continue;
      }
      return os_error(ErrorKind::platform, "cannot write", code);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

// Writes, flushes to the disk and closes the new file; the caller removes it on failure.
Status fill_new_file(UniqueFd& file, std::string_view contents) {
  if (auto written = write_all(file.get(), contents); !written) {
    return written;
  }
  if (::fsync(file.get()) != 0) {
    const int code = errno;
    return os_error(ErrorKind::platform, "cannot flush", code);
  }
  // Closed now, so that a late write error the kernel reports on close is seen.
  if (::close(file.release()) != 0) {
    const int code = errno;
    return os_error(ErrorKind::platform, "cannot close", code);
  }
  return success();
}

// Makes the rename itself survive a power loss. The new content is already whole whichever
// name survives, so a failure here changes nothing for the caller.
void sync_folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    (void)::fsync(dir.get());
  }
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  // Non-blocking open, so a FIFO or device in the file's place cannot stall start-up.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    const int code = errno;
    return os_error(kind_of(code), "cannot open " + path, code);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    const int code = errno;
    return os_error(ErrorKind::platform, "cannot inspect " + path, code);
  }
  if (!S_ISREG(info.st_mode)) {
    return Error{ErrorKind::invalid_argument, path + " is not a regular file"};
  }
  if (static_cast<std::uintmax_t>(info.st_size) > OWN_FILE_LIMIT_BYTES) {
    return too_large(path);
  }
  std::string contents;
  std::vector<char> chunk(READ_CHUNK);
  for (;;) {
    // The file may grow while it is read.
    if (contents.size() > OWN_FILE_LIMIT_BYTES) {
      return too_large(path);
    }
    const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got < 0) {
      const int code = errno;
      if (code == EINTR) {
        continue;
      }
      return os_error(ErrorKind::platform, "cannot read " + path, code);
    }
    if (got == 0) {
      return contents;
    }
    contents.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

void remove_stale_replacements(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const auto name = it->path().filename().string();
    // symlink_status: a link of that name is removed as a link, never followed.
    std::error_code status_error;
    if (is_replacement_name(name, base) &&
        it->symlink_status(status_error).type() == std::filesystem::file_type::regular) {
      std::filesystem::remove(it->path(), status_error);
    }
  }
}

Status create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    return Error{ErrorKind::platform, "cannot create " + path + ": " + error.message()};
  }
  return success();
}

Status replace_file(const std::string& path, std::string_view contents) {
  std::string temp_path = path + std::string(TEMP_SUFFIX);
  UniqueFd file(::mkostemp(temp_path.data(), O_CLOEXEC));
  if (file.get() < 0) {
    const int code = errno;
    return os_error(kind_of(code), "cannot create a file next to " + path, code);
  }
  auto filled = fill_new_file(file, contents);
  if (filled && ::rename(temp_path.c_str(), path.c_str()) != 0) {
    const int code = errno;
    filled = os_error(ErrorKind::platform, "cannot replace " + path, code);
  }
  if (!filled) {
    (void)::unlink(temp_path.c_str());
    return filled;
  }
  sync_folder_of(path);
  return success();
}

}  // namespace veskaro::shell::detail
