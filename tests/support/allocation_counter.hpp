// Counts heap allocations made on this thread, for tests that prove a path allocates nothing.
#pragma once

#include <cstddef>

namespace veskaro::test_support {

std::size_t allocations_on_this_thread() noexcept;

}  // namespace veskaro::test_support
