// The taskbar's grouping identifier (AppUserModelID): the process and each of its windows carry
// the one the installer writes into the program's shortcuts, so the taskbar shows the window
// under the shortcut it was started from, and pins it as that shortcut.
#pragma once

#include <windows.h>

#include <string>

#include "veskaro/shell/result.hpp"

namespace veskaro::shell::win32 {

// Both are Windows 7 and later, so they are looked up rather than imported; on an older system
// they say so and change nothing.
Status set_process_taskbar_identifier(const std::wstring& identifier);
Status set_window_taskbar_identifier(HWND window, const std::wstring& identifier);

}  // namespace veskaro::shell::win32
