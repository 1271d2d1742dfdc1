// The phases of dragging a tab on the title bar.
#include <gtest/gtest.h>

#include "tw-app/window/input/tab_drag.hpp"

namespace tw {
namespace {

using P = TabDragPhase;
using E = TabDragEffect;

TEST(TabDrag, UpdatesMoveThroughThePhases) {
  struct Case {
    P phase;
    TabDragUpdate update;  // threshold, tab in strip, busy, left strip
    TabDragStep step;
  };
  const Case cases[] = {
      // A press outside the tabs never drags; a press on a tab waits for the threshold.
      {P::PressedOffTab, {true, true, false, false}, {P::PressedOffTab, E::None}},
      {P::PressedOnTab, {false, true, false, true}, {P::PressedOnTab, E::None}},
      {P::PressedOnTab, {true, false, false, false}, {P::PressedOnTab, E::None}},
      // A busy window refuses for the rest of the gesture.
      {P::PressedOnTab, {true, true, true, false}, {P::Refused, E::RefuseBusy}},
      {P::Refused, {true, true, false, true}, {P::Refused, E::None}},
      {P::PressedOnTab, {true, true, false, false}, {P::DraggingInStrip, E::FollowPoint}},
      {P::PressedOnTab, {true, true, false, true}, {P::DraggingInStrip, E::TearOff}},
      {P::DraggingInStrip, {true, true, false, true}, {P::DraggingInStrip, E::TearOff}},
      {P::DraggingOut, {true, true, false, true}, {P::DraggingOut, E::None}},
      {P::DraggingOut, {true, true, false, false}, {P::DraggingInStrip, E::FollowPoint}},
      {P::MovingWindow, {true, true, false, false}, {P::MovingWindow, E::None}},
      {P::Idle, {true, true, false, true}, {P::Idle, E::None}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_tab_drag_step(c.phase, c.update), c.step) << int(c.phase);
}

TEST(TabDrag, TheOnlyTabOfTheOnlyWindowMovesTheWindow) {
  EXPECT_EQ(tear_off_phase(1, false), P::MovingWindow);
  EXPECT_EQ(tear_off_phase(2, false), P::DraggingOut);
  EXPECT_EQ(tear_off_phase(1, true), P::DraggingOut);
}

TEST(TabDrag, TheStripKeepsAFifteenPixelMargin) {
  EXPECT_FALSE(tab_drag_left_strip(-15, 30, 100, 800));
  EXPECT_TRUE(tab_drag_left_strip(-15.5, 30, 100, 800));
  EXPECT_FALSE(tab_drag_left_strip(45, 30, 100, 800));
  EXPECT_TRUE(tab_drag_left_strip(45.5, 30, 100, 800));
  EXPECT_TRUE(tab_drag_left_strip(10, 30, -1, 800));
  EXPECT_TRUE(tab_drag_left_strip(10, 30, 801, 800));
}

}  // namespace
}  // namespace tw
