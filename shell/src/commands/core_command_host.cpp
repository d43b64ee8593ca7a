#include "commands/core_command_host.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core.hpp"

namespace veskaro::shell::commands {

CoreCommandHost::CoreCommandHost(detail::Core& core, PostPageMessage post)
    : core_(core), post_(std::move(post)) {}

const ShellConfiguration& CoreCommandHost::configuration() const {
  return core_.config();
}

Result<std::string> CoreCommandHost::user_folder(UserFolder folder) const {
  return core_.backend().user_folder(folder);
}

Result<std::string> CoreCommandHost::current_directory() const {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (error) {
    return Error{ErrorKind::platform, "the working folder cannot be read: " + error.message()};
  }
  return cwd.string();
}

Status CoreCommandHost::post_page_message(std::string_view label, std::string_view message) {
  return post_(label, message);
}

}  // namespace veskaro::shell::commands
