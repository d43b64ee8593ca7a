/*
 * Rate-limits desktop notifications per page origin with a token bucket: each origin starts with a
 * full burst, spends one token per allowed notification and earns one back each interval. allow()
 * finds or adds the origin, refills it for the time passed, then spends; origins whose bucket is
 * full again are dropped to make room for new ones.
 */
#include "policy/notification_limit.hpp"

#include <iterator>

namespace veskaro {

namespace {

// Scheme, host and port: what a page's notifications are counted by.
std::string origin_key(const url::Url& page) {
  std::string key(page.scheme());
  key += "://";
  key += page.serialized_host().value_or(std::string_view{});
  // The port is appended only when port_number() yields one, so two ports on one host are counted
  // apart.
  if (const auto port = page.port_number()) {
    key += ':';
    key += std::to_string(*port);
  }
  return key;
}

}  // namespace

void NotificationLimit::refill(Allowance& allowance, Clock::time_point now) {
  // A full bucket earns nothing, so its clock restarts now instead of counting the time it spent
  // full.
  if (allowance.available >= NOTIFICATION_BURST) {
    allowance.refilled_at = now;
    return;
  }
  const auto intervals =
      static_cast<std::size_t>((now - allowance.refilled_at) / NOTIFICATION_INTERVAL);
  if (intervals == 0) {
    return;
  }
  // Example: 2 available and 65 s passed gives 3 intervals, which fill the bucket to 5 and drop
  // the leftover; with 45 s, 2 are added and refilled_at advances 40 s, keeping 5 s toward the
  // next.
  if (intervals >= NOTIFICATION_BURST - allowance.available) {
    allowance.available = NOTIFICATION_BURST;
    allowance.refilled_at = now;
    return;
  }
  allowance.available += intervals;
  allowance.refilled_at += NOTIFICATION_INTERVAL * static_cast<long>(intervals);
}

void NotificationLimit::forget_whole_allowances(Clock::time_point now) {
  for (auto it = by_origin_.begin(); it != by_origin_.end();) {
    refill(it->second, now);
    it = it->second.available >= NOTIFICATION_BURST ? by_origin_.erase(it) : std::next(it);
  }
}

bool NotificationLimit::allow(const url::Url& page, Clock::time_point now) {
  const auto key = origin_key(page);
  auto found = by_origin_.find(key);
  if (found == by_origin_.end()) {
    if (by_origin_.size() >= NOTIFICATION_ORIGINS_KEPT) {
      forget_whole_allowances(now);
    }
    // Still full of origins that have used their burst: a new one waits its turn too.
    if (by_origin_.size() >= NOTIFICATION_ORIGINS_KEPT) {
      return false;
    }
    found = by_origin_.emplace(key, Allowance{.available = NOTIFICATION_BURST, .refilled_at = now})
                .first;
  }
  auto& allowance = found->second;
  refill(allowance, now);
  if (allowance.available == 0) {
    return false;
  }
  --allowance.available;
  return true;
}

}  // namespace veskaro
