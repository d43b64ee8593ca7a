// What the running copy does when the program is started again.
#pragma once

#include <string>
#include <vector>

#include "veskaro/shell/application.hpp"

namespace veskaro {

// Brings the main window forward: unminimize, show, focus, each error discarded so the next
// step still runs. The other start's arguments and working directory are not used at all.
void on_second_instance(shell::AppHandle app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace veskaro
