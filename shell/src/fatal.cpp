/*
 * Writes the report and a newline to standard error, flushing it before ending the process
 * abnormally.
 */
#include "veskaro/shell/fatal.hpp"

#include <cstdio>

#include "process_end.hpp"

namespace veskaro::shell {

void fail_fast(std::string_view report) noexcept {
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  detail::end_process_abnormally();
}

}  // namespace veskaro::shell
