// An owned file descriptor, closed once on every path.
#pragma once

#include <unistd.h>

#include "../../src/handle.hpp"

namespace veskaro::shell::posix {

inline void close_descriptor(int fd) noexcept {
  ::close(fd);
}

using UniqueFd = detail::Handle<int, close_descriptor, -1>;

}  // namespace veskaro::shell::posix
