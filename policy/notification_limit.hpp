// How many notifications a page's origin may put on the desktop: a small burst, then a few a
// minute, so that a page cannot bury the desktop in them.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace veskaro {

inline constexpr std::size_t NOTIFICATION_BURST = 5;
// After the burst, one more each interval: three a minute.
inline constexpr std::chrono::seconds NOTIFICATION_INTERVAL{20};
// Origins remembered at most; the ones whose burst is whole again are forgotten first.
inline constexpr std::size_t NOTIFICATION_ORIGINS_KEPT = 64;

// Pure: the caller keeps one per window and passes the monotonic time of each notification.
class NotificationLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // True when the page's origin may show this notification now (and counts it).
  [[nodiscard]] bool allow(const url::Url& page, Clock::time_point now);

 private:
  struct Allowance {
    std::size_t available = NOTIFICATION_BURST;
    Clock::time_point refilled_at{};
  };
  static void refill(Allowance& allowance, Clock::time_point now);
  void forget_whole_allowances(Clock::time_point now);

  std::map<std::string, Allowance, std::less<>> by_origin_;
};

}  // namespace veskaro
