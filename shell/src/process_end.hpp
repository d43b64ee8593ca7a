// Ending the process at once, abnormally, without exit handlers, in the way each system does
// without showing anything of its own.
#pragma once

namespace veskaro::shell::detail {

[[noreturn]] void end_process_abnormally() noexcept;

}  // namespace veskaro::shell::detail
