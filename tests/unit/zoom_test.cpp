/*
 * Checks next_zoom_level against a table of current level, direction and expected next level.
 * Levels between steps go to the neighbouring step, levels at or beyond either end settle on that
 * end, and direction 0 keeps the level.
 */
#include <gtest/gtest.h>

#include "veskaro/shell/zoom.hpp"

namespace {

using veskaro::shell::next_zoom_level;

TEST(ZoomLadder, StepsThroughTheLevelsAndStopsAtTheEnds) {
  const struct {
    double current;
    int direction;
    double next;
  } cases[] = {
      {1.0, +1, 1.1},
      {1.1, +1, 1.25},
      {1.0, -1, 0.9},
      {0.9, -1, 0.8},
      {5.0, +1, 5.0},
      {0.25, -1, 0.25},
      {1.05, +1, 1.1},
      {1.05, -1, 1.0},
      {1.1000001, +1, 1.25},  // engines hand
                              // back levels
                              // with rounding
      {9.0, -1, 5.0},
      {0.1, +1, 0.25},
      {1.5, 0, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(next_zoom_level(c.current, c.direction), c.next)
        << c.current << " " << c.direction;
  }
}

}  // namespace
