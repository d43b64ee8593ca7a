// How many notifications a page's origin gets onto the desktop, over time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "policy/notification_limit.hpp"

namespace {

using veskaro::NOTIFICATION_BURST;
using veskaro::NOTIFICATION_INTERVAL;
using veskaro::NotificationLimit;
using Clock = NotificationLimit::Clock;

url::Url page(const std::string& address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.has_value()) << address;
  return parsed.value_or(*url::parse("https://fallback.example/"));
}

std::size_t allowed(NotificationLimit& limit, const url::Url& from, int asked,
                    Clock::time_point at) {
  std::size_t count = 0;
  for (int i = 0; i < asked; ++i) {
    count += limit.allow(from, at) ? 1 : 0;
  }
  return count;
}

TEST(NotificationLimit, ABurstThenAFewAMinute) {
  NotificationLimit limit;
  const auto start = Clock::time_point{} + std::chrono::hours(1);
  const auto outside = page("https://outside.example/a");
  EXPECT_EQ(allowed(limit, outside, 669, start), NOTIFICATION_BURST);
  // Another page of the same origin shares its allowance.
  EXPECT_FALSE(limit.allow(page("https://outside.example/b?x"), start + std::chrono::seconds(1)));
  const struct {
    std::chrono::seconds after;
    std::size_t more;
  } steps[] = {
      {NOTIFICATION_INTERVAL - std::chrono::seconds(1), 0},
      {NOTIFICATION_INTERVAL, 1},
      {NOTIFICATION_INTERVAL * 2, 1},
      {std::chrono::seconds(60) + NOTIFICATION_INTERVAL * 2, 3},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(allowed(limit, outside, 100, start + step.after), step.more) << step.after.count();
  }
  // A long quiet spell gives the burst back, never more.
  EXPECT_EQ(allowed(limit, outside, 100, start + std::chrono::hours(2)), NOTIFICATION_BURST);
}

TEST(NotificationLimit, EachOriginHasItsOwn) {
  NotificationLimit limit;
  const auto now = Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(allowed(limit, page("https://outside.example/"), 20, now), NOTIFICATION_BURST);
  EXPECT_EQ(allowed(limit, page("https://veskaro.ru/"), 20, now), NOTIFICATION_BURST);
  EXPECT_EQ(allowed(limit, page("https://veskaro.ru:8443/"), 20, now), NOTIFICATION_BURST);
  EXPECT_EQ(allowed(limit, page("http://veskaro.ru/"), 20, now), NOTIFICATION_BURST);
}

TEST(NotificationLimit, ManyOriginsCannotGrowItsMemoryOrEscapeIt) {
  NotificationLimit limit;
  const auto now = Clock::time_point{} + std::chrono::hours(1);
  std::size_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    total += allowed(limit, page("https://o" + std::to_string(i) + ".example/"), 10, now);
  }
  EXPECT_EQ(total, veskaro::NOTIFICATION_ORIGINS_KEPT * NOTIFICATION_BURST);
}

}  // namespace
