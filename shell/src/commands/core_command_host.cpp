/*
 * Answers the default commands' questions from the running application. Configuration and user
 * folders come from the core and its backend, and the working folder comes from the process.
 */
#include "commands/core_command_host.hpp"

#include <filesystem>
#include <system_error>

#include "core.hpp"

namespace veskaro::shell::commands {

CoreCommandHost::CoreCommandHost(detail::Core& core) : core_(core) {}

const ShellConfiguration& CoreCommandHost::configuration() const {
  return core_.config();
}

Result<std::string> CoreCommandHost::user_folder(UserFolder folder) const {
  return core_.backend().user_folder(folder);
}

Result<std::string> CoreCommandHost::current_directory() const {
  std::error_code error;
  // The error_code overload does not throw, so a failure becomes a platform error reply.
  auto cwd = std::filesystem::current_path(error);
  if (error) {
    return Error{ErrorKind::platform, "the working folder cannot be read: " + error.message()};
  }
  return cwd.string();
}

}  // namespace veskaro::shell::commands
