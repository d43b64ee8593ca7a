// The C runtime's abort() in a GUI program shows a "Runtime error" box and waits for it, so the
// process is ended by the system directly, with abort()'s status.
#include <windows.h>

#include <cstdlib>

#include "../../src/process_end.hpp"

namespace veskaro::shell::detail {

namespace {
constexpr UINT ABNORMAL_EXIT_STATUS = 3;
}  // namespace

void end_process_abnormally() noexcept {
  ::TerminateProcess(::GetCurrentProcess(), ABNORMAL_EXIT_STATUS);
  std::_Exit(static_cast<int>(ABNORMAL_EXIT_STATUS));  // not reached
}

}  // namespace veskaro::shell::detail
