/*
 * Feeds window-style pointer calls (enter, move, button, scroll, leave) to a PointerInput and
 * checks the exact sequence of engine events it emits. The fixture supplies the event sink, the
 * clock and the scale as callbacks, so each test runs without a window and gives the same result
 * every time. Most tests compare the sequence in the reduced form of Seen; the scroll test reads
 * the recorded events directly.
 */
#include "shell/pointer_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace rumo {
namespace {

// Equality compares doubles exactly, which holds here because the inputs are whole numbers and the
// scale is 2.
struct Seen {
  RumoPointerPhase phase;
  double x;
  double y;
  int64_t buttons;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument lookup and prints readable events when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{phase " << s.phase << " at " << s.x << "," << s.y << " buttons " << s.buttons << "}";
}

class PointerInputTest : public ::testing::Test {
 protected:
  std::vector<Seen> Phases() const {
    std::vector<Seen> out;
    for (const auto& e : events_) out.push_back({e.phase, e.x, e.y, e.buttons});
    return out;
  }

  std::vector<RumoPointerEvent> events_;
  uint64_t now_ = 1000;
  double scale_ = 2.0;
  // Declared last so that the members its callbacks reach through `this` are built before it and
  // destroyed after it.
  PointerInput input_{[this](const RumoPointerEvent& e) { events_.push_back(e); }, [this] { return now_++; },
                      [this] { return scale_; }};
};

TEST_F(PointerInputTest, ClickScalesPositionsAndCarriesButtons) {
  input_.OnEnter(10, 20);
  input_.OnMove(11, 21);
  input_.OnButton(0, true, 11, 21);
  input_.OnMove(12, 22);
  input_.OnButton(0, false, 12, 22);
  input_.OnLeave(12, 22);
  // The press and release come at the position of the move before them, so no extra hover or move
  // appears. The up event carries the buttons left after the change, hence 0.
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kRumoPointerAdd, 20, 40, 0},
                                         {kRumoPointerHover, 22, 42, 0},
                                         {kRumoPointerDown, 22, 42, 1},
                                         {kRumoPointerMove, 24, 44, 1},
                                         {kRumoPointerUp, 24, 44, 0},
                                         {kRumoPointerRemove, 24, 44, 0}}));
  // The fake clock advances at each reading, so this also proves it is read exactly once per
  // event.
  for (size_t i = 0; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].timestamp, 1000 + i);
    EXPECT_EQ(events_[i].struct_size, sizeof(RumoPointerEvent));
    EXPECT_EQ(events_[i].signal_kind, kRumoPointerSignalNone);
  }
}

// A press with no enter before it still yields an add first, with no buttons; button 1 is bit 1,
// so the down carries 2.
TEST_F(PointerInputTest, FirstEventAddsThePointer) {
  input_.OnButton(1, true, 5, 5);
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kRumoPointerAdd, 10, 10, 0}, {kRumoPointerDown, 10, 10, 2}}));
}

// Only the first press is a down and only the last release an up. Buttons 0 and 2 give 1 | 4 = 5,
// then 4 once button 0 is released.
TEST_F(PointerInputTest, OtherButtonsWhileDownAreMoves) {
  input_.OnEnter(0, 0);
  input_.OnButton(0, true, 0, 0);
  input_.OnButton(2, true, 0, 0);
  input_.OnButton(0, false, 0, 0);
  input_.OnButton(2, false, 0, 0);
  input_.OnButton(2, false, 0, 0);  // a release without press changes nothing
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kRumoPointerAdd, 0, 0, 0},
                                         {kRumoPointerDown, 0, 0, 1},
                                         {kRumoPointerMove, 0, 0, 5},
                                         {kRumoPointerMove, 0, 0, 4},
                                         {kRumoPointerUp, 0, 0, 0}}));
}

// Leaving during a drag emits nothing by itself; the remove waits for the release and uses its
// position, -5 * 2 = -10.
TEST_F(PointerInputTest, LeavingWhileDraggingRemovesAfterRelease) {
  input_.OnEnter(0, 0);
  input_.OnButton(0, true, 0, 0);
  input_.OnLeave(-1, 0);
  input_.OnMove(-5, 0);
  input_.OnButton(0, false, -5, 0);
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kRumoPointerAdd, 0, 0, 0},
                                         {kRumoPointerDown, 0, 0, 1},
                                         {kRumoPointerMove, -10, 0, 1},
                                         {kRumoPointerUp, -10, 0, 0},
                                         {kRumoPointerRemove, -10, 0, 0}}));
}

// One step up gives -100, and -0.5 across gives 50. Positions are doubled by the scale but the
// deltas are not.
TEST_F(PointerInputTest, ScrollIsAHundredPixelsPerStepInverted) {
  input_.OnEnter(1, 1);
  input_.OnScroll(1, 1, 0, 1);
  input_.OnScroll(1, 1, -0.5, -2);
  input_.OnButton(0, true, 1, 1);
  input_.OnScroll(1, 1, 0, 1);
  ASSERT_EQ(events_.size(), 5u);
  struct Expected {
    RumoPointerPhase phase;
    double dx;
    double dy;
  };
  const Expected expected[] = {{kRumoPointerHover, 0, -100}, {kRumoPointerHover, 50, 200}, {kRumoPointerMove, 0, -100}};
  // Events 0 and 3 are the add and the down; the last scroll comes with a button held, so its
  // phase is move.
  const RumoPointerEvent* scrolls[] = {&events_[1], &events_[2], &events_[4]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scrolls[i]->signal_kind, kRumoPointerSignalScroll) << i;
    EXPECT_EQ(scrolls[i]->phase, expected[i].phase) << i;
    EXPECT_EQ(scrolls[i]->scroll_delta_x, expected[i].dx) << i;
    EXPECT_EQ(scrolls[i]->scroll_delta_y, expected[i].dy) << i;
    EXPECT_EQ(scrolls[i]->x, 2);
  }
}

}  // namespace
}  // namespace rumo
