// How many outside addresses a page may hand to the system. A page can ask for thousands in one
// loop; as browsers limit popups, each user action (a key or button press) allows one, and
// beyond that a small burst goes through, then one a second. Refusals are summarised so that a
// flood writes a few lines, not one per address.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace veskaro {

// Launches allowed at once after a quiet spell, then one more per interval.
inline constexpr std::size_t OUTSIDE_LAUNCH_BURST = 3;
inline constexpr std::chrono::milliseconds OUTSIDE_LAUNCH_INTERVAL{1000};
// A press allows one launch for this long after it.
inline constexpr std::chrono::milliseconds USER_ACTIVATION_WINDOW{5000};
// At most one refusal line per interval; refusals in between are counted into the next one.
inline constexpr std::chrono::milliseconds REFUSAL_REPORT_INTERVAL{1000};

// A line to write about refused addresses: either this one (with the earlier ones not yet
// written folded in), or, before a launch, only the count of earlier ones not yet written.
struct RefusalLine {
  bool names_this = false;
  std::size_t unreported_before = 0;
};

struct OutsideLaunchVerdict {
  bool launch = false;
  std::optional<RefusalLine> report;
};

// Pure: the caller keeps one per window and passes the monotonic time of each request.
class OutsideLaunchLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // `last_user_action`: the latest key or button press in the window, if any.
  [[nodiscard]] OutsideLaunchVerdict decide(Clock::time_point now,
                                            std::optional<Clock::time_point> last_user_action);

 private:
  void refill(Clock::time_point now);
  [[nodiscard]] bool take_activation(Clock::time_point now,
                                     std::optional<Clock::time_point> last_user_action);
  [[nodiscard]] bool take_token();
  [[nodiscard]] bool may_report(Clock::time_point now) const;

  bool started_ = false;
  std::size_t available_ = OUTSIDE_LAUNCH_BURST;
  Clock::time_point refilled_at_{};
  std::size_t unreported_ = 0;
  std::optional<Clock::time_point> reported_at_;
  std::optional<Clock::time_point> activation_used_;  // the press the last such launch used
};

}  // namespace veskaro
