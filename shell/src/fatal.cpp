#include "veskaro/shell/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace veskaro::shell {

void fail_fast(std::string_view report) noexcept {
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace veskaro::shell
