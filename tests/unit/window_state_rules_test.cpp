/*
 * Tests for the rules that turn a saved record into a list of window operations on restore, and
 * that update a record as window events arrive. plan_restore is checked against a fixed
 * two-monitor layout, with and without WindowStateKinds masks, and the result is compared as a
 * whole plan. record_resize, record_move and record_close are driven by run(), which replays a
 * list of steps against one record and one WatchState. The last tests check that SetZoom comes
 * last and that the zoom is recorded at close and by record_from.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window_state/rules.hpp"

namespace {

using veskaro::shell::Monitor;
using veskaro::shell::PhysicalPosition;
using veskaro::shell::PhysicalSize;
using veskaro::shell::SavedWindowState;
using veskaro::shell::WindowStateKinds;
namespace ws = veskaro::shell::window_state;

// Two monitors side by side: 1920x1080 at the origin, 1280x1024 to its right.
const std::vector<Monitor> MONITORS = {
    Monitor{.position = {0, 0}, .size = {1920, 1080}, .scale_factor = 1.0, .primary = true},
    Monitor{.position = {1920, 0}, .size = {1280, 1024}, .scale_factor = 2.0, .primary = false},
};

// An 800x600 window with its outer corner at (x, y) and prev set to 5,6; all other fields keep
// their defaults.
SavedWindowState normal_at(std::int32_t x, std::int32_t y) {
  return SavedWindowState{.width = 800, .height = 600, .x = x, .y = y, .prev_x = 5, .prev_y = 6};
}

// Expected operations come in a fixed order: decorations, position, size, then maximize,
// fullscreen, show and focus. Show and SetFocus appear only for a visible record. Only a missing
// or default record sets record_present_state.
TEST(RestorePlan, FollowsTheRecord) {
  SavedWindowState maximized = normal_at(-8, -8);
  maximized.prev_x = 300;
  maximized.prev_y = 200;
  maximized.maximized = true;
  SavedWindowState fullscreen = normal_at(1920, 0);
  fullscreen.fullscreen = true;
  fullscreen.decorated = false;
  SavedWindowState hidden = normal_at(10, 10);
  hidden.visible = false;

  const SavedWindowState off_screen = normal_at(-5000, 3000);
  // The window spans x from -799 to 0, so only the pixel at (0,0) lies on the first monitor.
  const SavedWindowState bottom_right_corner_only = normal_at(-799, -599);  // (0,0) on screen
  // The right edge x + width is exactly 0, so a corner lands on the first monitor's first column
  // and counts as on screen.
  const SavedWindowState right_edge_on_origin = normal_at(-800, 0);         // (0,0) is a corner
  const SavedWindowState right_edge_just_off = normal_at(-801, 0);
  // (3199,1023) is the last pixel of the second monitor: 1920 + 1280 - 1 across, 1024 - 1 down.
  const SavedWindowState top_left_corner_only = normal_at(3199, 1023);  // second monitor
  // The window spans 2020..2820 by 1030..1630. It lies right of the first monitor and below the
  // 1024 rows of the second, so no corner falls on either.
  const SavedWindowState in_the_gap = normal_at(1920 + 100, 1030);      // below the second
  const SavedWindowState record_default{};

  const PhysicalSize size{800, 600};
  using Ops = std::vector<ws::WindowOperation>;
  const struct {
    const char* name;
    const SavedWindowState* saved;
    ws::RestorePlan plan;
  } cases[] = {
      {"no record",
       nullptr,
       {.record_present_state = true, .operations = {ws::Show{}, ws::SetFocus{}}}},
      {"default record",
       &record_default,
       {.record_present_state = true, .operations = {ws::Show{}, ws::SetFocus{}}}},
      {"normal on screen",
       &top_left_corner_only,
       {.operations =
            Ops{ws::SetDecorations{true}, ws::SetOuterPosition{{3199, 1023}},
                ws::SetInnerSize{size}, ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"one corner on screen",
       &bottom_right_corner_only,
       {.operations =
            Ops{ws::SetDecorations{true}, ws::SetOuterPosition{{-799, -599}},
                ws::SetInnerSize{size}, ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"off every monitor keeps the size",
       &off_screen,
       {.operations = Ops{ws::SetDecorations{true}, ws::SetInnerSize{size},
                          ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"a corner on the monitor's first column is on it",
       &right_edge_on_origin,
       {.operations =
            Ops{ws::SetDecorations{true}, ws::SetOuterPosition{{-800, 0}}, ws::SetInnerSize{size},
                ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"one pixel left of the monitor is off it",
       &right_edge_just_off,
       {.operations = Ops{ws::SetDecorations{true}, ws::SetInnerSize{size},
                          ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"below the shorter monitor, beside the taller one",
       &in_the_gap,
       {.operations = Ops{ws::SetDecorations{true}, ws::SetInnerSize{size},
                          ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"maximized goes to its pre-maximize place, then maximizes",
       &maximized,
       {.operations =
            Ops{ws::SetDecorations{true}, ws::SetOuterPosition{{300, 200}}, ws::SetInnerSize{size},
                ws::Maximize{}, ws::SetFullscreen{false}, ws::Show{}, ws::SetFocus{}}}},
      {"fullscreen without frame",
       &fullscreen,
       {.operations =
            Ops{ws::SetDecorations{false}, ws::SetOuterPosition{{1920, 0}}, ws::SetInnerSize{size},
                ws::SetFullscreen{true}, ws::Show{}, ws::SetFocus{}}}},
      {"hidden is not shown",
       &hidden,
       {.operations = Ops{ws::SetDecorations{true}, ws::SetOuterPosition{{10, 10}},
                          ws::SetInnerSize{size}, ws::SetFullscreen{false}}}},
  };
  // Compares each whole plan, so a missing, extra or reordered operation fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws::plan_restore(c.saved, MONITORS, WindowStateKinds{}), c.plan);
  }
}

// With no monitors, no position can be confirmed, so the plan never moves the window.
TEST(RestorePlan, WithNoMonitorsLeavesThePlaceAlone) {
  const auto saved = normal_at(10, 10);
  const auto plan = ws::plan_restore(&saved, {}, WindowStateKinds{});
  for (const auto& operation : plan.operations) {
    EXPECT_FALSE(std::holds_alternative<ws::SetOuterPosition>(operation));
  }
}

// Here x + width is 2147483647 + 4294967295, beyond 32 bits. If the sum wrapped, it could land on
// the monitors at the origin; instead, only a monitor placed that far out is reached.
TEST(RestorePlan, CornersFarOutDoNotWrapAround) {
  SavedWindowState huge{
      .width = 4294967295U, .height = 4294967295U, .x = 2147483647, .y = 2147483647};
  EXPECT_FALSE(ws::reaches_a_monitor(huge, MONITORS));
  const std::vector<Monitor> far_monitor = {
      Monitor{.position = {2147483647 - 10, 2147483647 - 10}, .size = {4294967295U, 4294967295U}}};
  EXPECT_TRUE(ws::reaches_a_monitor(huge, far_monitor));
}

// With only size chosen, the plan holds only SetInnerSize. The maximized and fullscreen flags and
// the default visibility add nothing.
TEST(RestorePlan, OnlyTheChosenKindsAreApplied) {
  SavedWindowState saved = normal_at(10, 10);
  saved.maximized = true;
  saved.fullscreen = true;
  const WindowStateKinds size_only{.size = true,
                                   .position = false,
                                   .maximized = false,
                                   .visible = false,
                                   .decorations = false,
                                   .fullscreen = false};
  EXPECT_EQ(ws::plan_restore(&saved, MONITORS, size_only),
            (ws::RestorePlan{.operations = {ws::SetInnerSize{PhysicalSize{800, 600}}}}));
}

// One step of a watched window's life and the record it should leave.
struct Step {
  // The three window events that run() can replay.
  enum class Kind : std::uint8_t { resize, move, close };
  using enum Kind;
  Kind kind;
  // For close, a and b become both the inner size and the outer position of the snapshot.
  std::int32_t a = 0;  // width or x
  std::int32_t b = 0;  // height or y
  // The modes passed with the event; for close, only maximized and minimized reach the snapshot.
  ws::WindowModes modes;
};

// saved and watch are copies that run() threads through every step, so WatchState carries over
// from one call to the next as it would for a live window.
SavedWindowState run(SavedWindowState saved, ws::WatchState watch, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    switch (step.kind) {
      case Step::resize:
        ws::record_resize(
            saved, watch,
            PhysicalSize{static_cast<std::uint32_t>(step.a), static_cast<std::uint32_t>(step.b)},
            step.modes, WindowStateKinds{});
        break;
      case Step::move:
        ws::record_move(saved, watch, PhysicalPosition{step.a, step.b}, step.modes,
                        WindowStateKinds{});
        break;
      case Step::close:
        ws::record_close(saved, watch,
                         ws::WindowSnapshot{.inner_size = {static_cast<std::uint32_t>(step.a),
                                                           static_cast<std::uint32_t>(step.b)},
                                            .outer_position = {step.a, step.b},
                                            .maximized = step.modes.maximized,
                                            .minimized = step.modes.minimized},
                         WindowStateKinds{});
        break;
    }
  }
  return saved;
}

// Each case starts from normal_at(100, 100) with prev 5,6 and a fresh WatchState. Each move in the
// normal state moves the old x/y into prev: after 200,150 then 250,160, prev is 200,150.
TEST(RecordingRules, FollowTheWindow) {
  constexpr ws::WindowModes NORMAL{};
  constexpr ws::WindowModes MAXIMIZED{.maximized = true};
  constexpr ws::WindowModes MINIMIZED{.minimized = true};
  const SavedWindowState start = normal_at(100, 100);  // prev 5,6
  // Builds the expected record from start, changing only size, place, prev and maximized.
  auto expect = [&start](std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y,
                         std::int32_t px, std::int32_t py, bool maximized = false) {
    SavedWindowState s = start;
    s.width = w;
    s.height = h;
    s.x = x;
    s.y = y;
    s.prev_x = px;
    s.prev_y = py;
    s.maximized = maximized;
    return s;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    SavedWindowState result;
  } cases[] = {
      {"resize of a normal window",
       {{Step::resize, 1024, 700, NORMAL}},
       expect(1024, 700, 100, 100, 5, 6)},
      {"resize while maximized or minimized is ignored",
       {{Step::resize, 1920, 1080, MAXIMIZED}, {Step::resize, 1, 1, MINIMIZED}},
       expect(800, 600, 100, 100, 5, 6)},
      {"move shifts the old place into prev",
       {{Step::move, 200, 150, NORMAL}, {Step::move, 250, 160, NORMAL}},
       expect(800, 600, 250, 160, 200, 150)},
      {"move while minimized is ignored",
       {{Step::move, -32000, -32000, MINIMIZED}},
       expect(800, 600, 100, 100, 5, 6)},
      {"move to the recorded place keeps prev",
       {{Step::move, 100, 100, NORMAL}},
       expect(800, 600, 100, 100, 5, 6)},
      {"maximize in one move keeps the pre-maximize place",
       {{Step::move, 0, 0, MAXIMIZED}, {Step::close, 1920, 1080, MAXIMIZED}},
       expect(800, 600, 0, 0, 100, 100, true)},
      {"maximize through -1,-1 to 0,0 (openbox) keeps the pre-maximize place",
       {{Step::move, -1, -1, MAXIMIZED},
        {Step::resize, 1920, 1080, MAXIMIZED},
        {Step::move, 0, 0, MAXIMIZED},
        {Step::close, 1920, 1080, MAXIMIZED}},
       expect(800, 600, 0, 0, 100, 100, true)},
      {"maximize without any move still knows where it was",
       {{Step::close, 1920, 1080, MAXIMIZED}},
       expect(800, 600, 100, 100, 100, 100, true)},
      {"un-maximize, move, maximize again starts afresh",
       {{Step::move, 0, 0, MAXIMIZED},
        {Step::resize, 800, 600, NORMAL},
        {Step::move, 100, 100, NORMAL},
        {Step::move, 400, 300, NORMAL},
        {Step::move, -1, -1, MAXIMIZED},
        {Step::move, 0, 0, MAXIMIZED},
        {Step::close, 1920, 1080, MAXIMIZED}},
       expect(800, 600, 0, 0, 400, 300, true)},
      {"close of a normal window takes size and place, keeps prev",
       {{Step::close, 1000, 700, NORMAL}},
       expect(1000, 700, 1000, 700, 5, 6)},
      {"close with a zero size keeps the stored size",
       {{Step::close, 0, 700, NORMAL}},
       expect(800, 600, 0, 700, 5, 6)},
      {"close while minimized keeps size and place",
       {{Step::close, 160, 28, MINIMIZED}},
       expect(800, 600, 100, 100, 5, 6)},
  };
  // Every case starts from the same start record, so no case affects another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(start, ws::WatchState{}, c.steps), c.result);
  }
}

// Restored while maximized, with prev_is_pre_maximize set: the moves the window manager makes into
// the maximized place change only x/y, so prev keeps 300,200.
TEST(RecordingRules, ARestoredMaximizedWindowKeepsItsPreMaximizePlace) {
  SavedWindowState saved = normal_at(0, 0);
  saved.prev_x = 300;
  saved.prev_y = 200;
  saved.maximized = true;
  // The store marks a window it restored maximized; the window manager's moves into the
  // maximized place then reach x/y only.
  const auto after = run(saved, ws::WatchState{.prev_is_pre_maximize = true},
                         {{Step::move, -1, -1, {.maximized = true}},
                          {Step::move, 0, 0, {.maximized = true}},
                          {Step::close, 1920, 1080, {.maximized = true}}});
  EXPECT_EQ(after.prev_x, 300);
  EXPECT_EQ(after.prev_y, 200);
  EXPECT_TRUE(after.maximized);
}

// With every kind switched off, no call may change any field, even with a snapshot that differs in
// every member.
TEST(RecordingRules, OnlyTheChosenKindsAreRecorded) {
  SavedWindowState saved = normal_at(100, 100);
  ws::WatchState watch;
  const WindowStateKinds nothing{.size = false,
                                 .position = false,
                                 .maximized = false,
                                 .visible = false,
                                 .decorations = false,
                                 .fullscreen = false};
  ws::record_resize(saved, watch, PhysicalSize{1, 2}, {}, nothing);
  ws::record_move(saved, watch, PhysicalPosition{3, 4}, {}, nothing);
  ws::record_close(saved, watch,
                   ws::WindowSnapshot{.inner_size = {5, 6},
                                      .outer_position = {7, 8},
                                      .maximized = true,
                                      .visible = false,
                                      .decorated = false,
                                      .fullscreen = true},
                   nothing);
  EXPECT_EQ(saved, normal_at(100, 100));
}

}  // namespace

namespace {

// A zoomed record gets SetZoom as the very last operation. Switching the zoom kind off, or a zoom
// of 1.0, produces no SetZoom at all.
TEST(ZoomRules, AZoomedWindowGetsItsZoomBackLastAndOnlyWhenChosen) {
  SavedWindowState saved = normal_at(10, 10);
  saved.zoom = 1.5;
  const auto plan = ws::plan_restore(&saved, MONITORS, WindowStateKinds{});
  ASSERT_FALSE(plan.operations.empty());
  EXPECT_EQ(plan.operations.back(), ws::WindowOperation{ws::SetZoom{1.5}});

  WindowStateKinds without_zoom;
  without_zoom.zoom = false;
  for (const auto& operation : ws::plan_restore(&saved, MONITORS, without_zoom).operations) {
    EXPECT_FALSE(std::holds_alternative<ws::SetZoom>(operation));
  }
  saved.zoom = 1.0;
  for (const auto& operation : ws::plan_restore(&saved, MONITORS, WindowStateKinds{}).operations) {
    EXPECT_FALSE(std::holds_alternative<ws::SetZoom>(operation)) << "nothing to do at 100 %";
  }
}

// record_close copies the snapshot's zoom, and record_from carries it into a new record. With the
// zoom kind off, the stored 2.0 survives a close at 0.8.
TEST(ZoomRules, TheZoomIsRecordedAtCloseAndWhenARecordIsMade) {
  SavedWindowState saved = normal_at(10, 10);
  ws::WatchState watch;
  const ws::WindowSnapshot window{
      .inner_size = {800, 600}, .outer_position = {10, 10}, .zoom = 0.8};
  ws::record_close(saved, watch, window, WindowStateKinds{});
  EXPECT_EQ(saved.zoom, 0.8);
  EXPECT_EQ(ws::record_from(window).zoom, 0.8);

  WindowStateKinds without_zoom;
  without_zoom.zoom = false;
  SavedWindowState kept = normal_at(10, 10);
  kept.zoom = 2.0;
  ws::record_close(kept, watch, window, without_zoom);
  EXPECT_EQ(kept.zoom, 2.0);
}

}  // namespace
