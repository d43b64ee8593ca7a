/*
 * Finds the user's home, config, data and cache folders from HOME, the password database and the
 * XDG variables. current_base_folder_environment reads the raw values, and base_folder then takes
 * an absolute XDG variable or else a default under home. The detail functions at the end route the
 * shell's system-folder lookup through these, and they answer only for the four base roles.
 */
#include "base_folders.hpp"

#include "../../src/system_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace veskaro::shell::posix {

namespace {

// Large enough for any password database entry getpwuid_r is asked for.
constexpr std::size_t PASSWORD_ENTRY_BUFFER_BYTES = 16384;

constexpr std::string_view CONFIG_UNDER_HOME = ".config";
constexpr std::string_view DATA_UNDER_HOME = ".local/share";
constexpr std::string_view CACHE_UNDER_HOME = ".cache";

// An absolute variable wins even when no home is known. For example, with XDG_CONFIG_HOME unset
// and home "/home/a", the result is "/home/a/.config".
Result<std::string> variable_or_under_home(const std::optional<std::string>& variable,
                                           const std::optional<std::string>& home,
                                           std::string_view under_home) {
  if (is_absolute(variable)) {
    return *variable;
  }
  if (!is_absolute(home)) {
    return Error{ErrorKind::not_found, "no home folder is known for this user"};
  }
  return *home + "/" + std::string(under_home);
}

}  // namespace

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool is_absolute(const std::optional<std::string>& path) {
  return path && !path->empty() && path->front() == '/';
}

std::optional<std::string> home_of_this_user() {
  // A relative or empty HOME is passed over, and the password database entry for the effective
  // user is used instead.
  if (auto home = environment_value("HOME"); is_absolute(home)) {
    return home;
  }
  std::vector<char> buffer(PASSWORD_ENTRY_BUFFER_BYTES);
  passwd entry{};
  passwd* found = nullptr;
  // Success needs a zero return, a non-null result and a directory. getpwuid_r returns 0 with
  // found left null when the user has no entry. The directory is not checked for being absolute
  // here; base_folder checks that later.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

BaseFolderEnvironment current_base_folder_environment() {
  return {.home = home_of_this_user(),
          .config_home = environment_value("XDG_CONFIG_HOME"),
          .data_home = environment_value("XDG_DATA_HOME"),
          .cache_home = environment_value("XDG_CACHE_HOME")};
}

bool is_base_folder(UserFolder folder) noexcept {
  return folder == UserFolder::home || folder == UserFolder::config || folder == UserFolder::data ||
         folder == UserFolder::cache;
}

Result<std::string> base_folder(UserFolder folder, const BaseFolderEnvironment& environment) {
  switch (folder) {
    case UserFolder::home:
      if (!is_absolute(environment.home)) {
        return Error{ErrorKind::not_found, "no home folder is known for this user"};
      }
      return *environment.home;
    case UserFolder::config:
      return variable_or_under_home(environment.config_home, environment.home, CONFIG_UNDER_HOME);
    case UserFolder::data:
      return variable_or_under_home(environment.data_home, environment.home, DATA_UNDER_HOME);
    case UserFolder::cache:
      return variable_or_under_home(environment.cache_home, environment.home, CACHE_UNDER_HOME);
    // Roles such as desktop or downloads are refused here; is_base_folder tells callers in advance
    // which roles get an answer.
    default:
      return Error{ErrorKind::invalid_argument, "not an XDG base folder"};
  }
}

}  // namespace veskaro::shell::posix

namespace veskaro::shell::detail {

bool is_system_folder(UserFolder folder) noexcept {
  return posix::is_base_folder(folder);
}

// The environment is read again on every call, so a variable changed in between is seen by the
// next lookup.
Result<std::string> system_folder(UserFolder folder) {
  return posix::base_folder(folder, posix::current_base_folder_environment());
}

}  // namespace veskaro::shell::detail
