/*
 * Decides each launch request: a recent, unused user press allows one, otherwise a token from a
 * bucket that earns one per interval up to the burst. Refusals are written at most once per report
 * interval; those in between are counted and handed over in the next line or before the next
 * launch.
 */
#include "policy/outside_launches.hpp"

#include <algorithm>

namespace veskaro {

void OutsideLaunchLimit::refill(Clock::time_point now) {
  // The first request only starts the clock, with the bucket already full.
  if (!started_) {
    started_ = true;
    refilled_at_ = now;
    return;
  }
  if (now <= refilled_at_) {
    return;
  }
  const auto earned = (now - refilled_at_) / OUTSIDE_LAUNCH_INTERVAL;
  available_ = std::min(OUTSIDE_LAUNCH_BURST, available_ + static_cast<std::size_t>(earned));
  // A full bucket earns nothing while it waits; a partial one keeps its part of an interval.
  if (available_ == OUTSIDE_LAUNCH_BURST) {
    refilled_at_ = now;
  } else {
    // Example: 0 available and 2.5 s passed earns 2; refilled_at advances 2 s, keeping 0.5 s
    // toward the next token.
    refilled_at_ += std::chrono::duration_cast<Clock::duration>(earned * OUTSIDE_LAUNCH_INTERVAL);
  }
}

bool OutsideLaunchLimit::may_report(Clock::time_point now) const {
  return !reported_at_ || now - *reported_at_ >= REFUSAL_REPORT_INTERVAL;
}

bool OutsideLaunchLimit::take_activation(Clock::time_point now,
                                         std::optional<Clock::time_point> last_user_action) {
  // A press counts once: matching activation_used_ refuses a second launch from the same press, as
  // do presses in the future or older than the window.
  if (!last_user_action || *last_user_action > now ||
      now - *last_user_action > USER_ACTIVATION_WINDOW || activation_used_ == last_user_action) {
    return false;
  }
  activation_used_ = last_user_action;
  return true;
}

bool OutsideLaunchLimit::take_token() {
  if (available_ == 0) {
    return false;
  }
  --available_;
  return true;
}

OutsideLaunchVerdict OutsideLaunchLimit::decide(Clock::time_point now,
                                                std::optional<Clock::time_point> last_user_action) {
  refill(now);
  OutsideLaunchVerdict verdict;
  if (take_activation(now, last_user_action) || take_token()) {
    verdict.launch = true;
    // The refusals of the flood that ended are owed a count.
    if (unreported_ > 0) {
      verdict.report = RefusalLine{.names_this = false, .unreported_before = unreported_};
      unreported_ = 0;
      reported_at_.reset();
    }
    return verdict;
  }
  if (may_report(now)) {
    verdict.report = RefusalLine{.names_this = true, .unreported_before = unreported_};
    unreported_ = 0;
    reported_at_ = now;
  } else {
    ++unreported_;
  }
  return verdict;
}

}  // namespace veskaro
