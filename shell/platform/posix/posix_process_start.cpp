/*
 * On POSIX systems the start-up preparation hook is empty and does nothing.
 */
#include "../../src/process_start.hpp"

namespace veskaro::shell::detail {

void prepare_process() noexcept {}

}  // namespace veskaro::shell::detail
