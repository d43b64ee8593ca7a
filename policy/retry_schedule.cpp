/*
 * Failure 1 waits 1 s, failure 4 waits 10 s, 5 or more 30 s; 0 counts as 1.
 */
#include "policy/retry_schedule.hpp"

#include <algorithm>

namespace veskaro {

std::chrono::seconds retry_delay(std::size_t failures_in_row) noexcept {
  const auto index = std::max<std::size_t>(failures_in_row, 1) - 1;
  return index < FIRST_RETRY_DELAYS.size() ? FIRST_RETRY_DELAYS.at(index) : STEADY_RETRY_DELAY;
}

}  // namespace veskaro
