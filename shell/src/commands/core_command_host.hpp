// The running application as the default page commands see it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands/default_commands.hpp"

namespace veskaro::shell::detail {
class Core;
}

namespace veskaro::shell::commands {

class CoreCommandHost final : public CommandHost {
 public:
  // Hands one message to the page of the window with this label; the window's business.
  using PostPageMessage = std::function<Status(std::string_view label, std::string_view message)>;

  CoreCommandHost(detail::Core& core, PostPageMessage post);

  [[nodiscard]] const ShellConfiguration& configuration() const override;
  [[nodiscard]] Result<std::string> user_folder(UserFolder folder) const override;
  [[nodiscard]] Result<std::string> current_directory() const override;
  Status post_page_message(std::string_view label, std::string_view message) override;

 private:
  detail::Core& core_;
  PostPageMessage post_;
};

}  // namespace veskaro::shell::commands
