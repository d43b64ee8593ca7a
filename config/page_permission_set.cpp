#include "config/page_permission_set.hpp"

#include "config/main_window.hpp"

namespace veskaro {

const shell::PermissionSet PAGE_PERMISSION_SET = {
    .windows = {std::string(MAIN_WINDOW_LABEL)},
    .commands = {PAGE_PERMISSION_SET_COMMANDS.begin(), PAGE_PERMISSION_SET_COMMANDS.end()},
};

}  // namespace veskaro
