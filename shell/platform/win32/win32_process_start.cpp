// DPI awareness is fixed for the process by its first window, so it is set before any.
#include <windows.h>

#include "../../src/process_start.hpp"

namespace veskaro::shell::detail {

// Per-monitor awareness where the system has it (Windows 10 1703 and later), else system-wide.
void prepare_process() noexcept {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  const auto set_context = user32 == nullptr
                               ? nullptr
                               : reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                     ::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set_context != nullptr && set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE) {
    return;
  }
  ::SetProcessDPIAware();
}

}  // namespace veskaro::shell::detail
