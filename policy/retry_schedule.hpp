// When the window tries a page it could not load again: soon at first, so that a short outage
// passes unnoticed, then at a steady pace that does not hammer a site that is down.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace veskaro {

// The waits after the first, second, ... failure in a row.
inline constexpr std::array<std::chrono::seconds, 4> FIRST_RETRY_DELAYS{
    std::chrono::seconds{1}, std::chrono::seconds{2}, std::chrono::seconds{5},
    std::chrono::seconds{10}};
// The wait after every later failure.
inline constexpr std::chrono::seconds STEADY_RETRY_DELAY{30};

// How long to wait before the next try, after `failures_in_row` failures (the first is 1; 0 is
// taken as 1). Pure.
[[nodiscard]] std::chrono::seconds retry_delay(std::size_t failures_in_row) noexcept;

}  // namespace veskaro
