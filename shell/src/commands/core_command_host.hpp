// The running application as the default page commands see it.
#pragma once

#include <string>

#include "commands/default_commands.hpp"

namespace veskaro::shell::detail {
class Core;
}

namespace veskaro::shell::commands {

class CoreCommandHost final : public CommandHost {
 public:
  explicit CoreCommandHost(detail::Core& core);

  [[nodiscard]] const ShellConfiguration& configuration() const override;
  [[nodiscard]] Result<std::string> user_folder(UserFolder folder) const override;
  [[nodiscard]] Result<std::string> current_directory() const override;

 private:
  detail::Core& core_;
};

}  // namespace veskaro::shell::commands
