/*
 * Builds, once, the permission set that grants the listed commands to pages in the main window.
 */
#include "config/page_permission_set.hpp"

#include "config/window_constants.hpp"

namespace veskaro {

const shell::PermissionSet& PAGE_PERMISSION_SET() {
  // A function-local static, so the language initialises it on the first call, even with several
  // threads.
  static const shell::PermissionSet set = [] {
    shell::PermissionSet made;
    made.windows.emplace_back(MAIN_WINDOW_LABEL);
    made.commands.assign(PAGE_PERMISSION_SET_COMMANDS.begin(), PAGE_PERMISSION_SET_COMMANDS.end());
    return made;
  }();
  return set;
}

}  // namespace veskaro
