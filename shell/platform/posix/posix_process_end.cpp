/*
 * Ends the process abnormally through std::abort, which raises SIGABRT without running exit
 * handlers.
 */
#include <cstdlib>

#include "../../src/process_end.hpp"

namespace veskaro::shell::detail {

void end_process_abnormally() noexcept {
  std::abort();
}

}  // namespace veskaro::shell::detail
