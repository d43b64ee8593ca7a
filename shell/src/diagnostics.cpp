#include "veskaro/shell/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace veskaro::shell {

void report_failure(std::string_view prefix, std::string_view detail) {
  std::string line;
  line.reserve(prefix.size() + detail.size() + 1);
  line.append(prefix).append(detail).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace veskaro::shell
