// Assembles the application and hands control to the shell's event loop.
#pragma once

#include <string_view>

namespace veskaro {

inline constexpr std::string_view START_FAILURE_MESSAGE = "не удалось запустить Veskaro";
// A configuration that cannot be produced is a defect of the build.
inline constexpr int DEFECTIVE_BUILD_EXIT_STATUS = 101;

// Never returns: the process ends when the application exits or start-up fails.
[[noreturn]] void run_application();

}  // namespace veskaro
