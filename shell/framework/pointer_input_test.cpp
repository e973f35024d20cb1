/*
 * Checks the pointer state machine by feeding it window events and comparing the engine events it
 * sends. The fixture wires a PointerInput to a recording sink, a clock that counts up by one per
 * reading and a scale of 2, so expected positions are twice the input and timestamps show the
 * order. Sequences are compared in the reduced form that Phases returns; the click and scroll
 * tests also read the recorded events directly.
 */
#include "shell/framework/pointer_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace rumo {
namespace {

// The four fields the tests compare; the defaulted equality lets a whole sequence be checked at
// once, and the stream operator makes a mismatch readable.
struct Seen {
  FlutterPointerPhase phase;
  double x;
  double y;
  int64_t buttons;
  bool operator==(const Seen&) const = default;
};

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

  std::vector<FlutterPointerEvent> events_;
  uint64_t now_ = 1000;
  double scale_ = 2.0;
  // The lambdas read the members when called, not when built, and the clock steps after each
  // reading, so event i carries 1000 + i.
  PointerInput input_{[this](const FlutterPointerEvent& e) { events_.push_back(e); }, [this] { return now_++; },
                      [this] { return scale_; }};
};

TEST_F(PointerInputTest, ClickScalesPositionsAndCarriesButtons) {
  input_.OnEnter(10, 20);
  input_.OnMove(11, 21);
  input_.OnButton(0, true, 11, 21);
  input_.OnMove(12, 22);
  input_.OnButton(0, false, 12, 22);
  input_.OnLeave(12, 22);
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kAdd, 20, 40, 0},
                                         {kHover, 22, 42, 0},
                                         {kDown, 22, 42, 1},
                                         {kMove, 24, 44, 1},
                                         {kUp, 24, 44, 0},
                                         {kRemove, 24, 44, 0}}));
  for (size_t i = 0; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].timestamp, 1000 + i);
    EXPECT_EQ(events_[i].struct_size, sizeof(FlutterPointerEvent));
    EXPECT_EQ(events_[i].signal_kind, kFlutterPointerSignalKindNone);
    EXPECT_EQ(events_[i].device_kind, kFlutterPointerDeviceKindMouse);
  }
}

TEST_F(PointerInputTest, FirstEventAddsThePointer) {
  input_.OnButton(1, true, 5, 5);
  // Button 1 sets bit 1, mask 2. The add before it still carries 0, because EnsureAdded runs
  // before the mask changes.
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kAdd, 10, 10, 0}, {kDown, 10, 10, 2}}));
}

TEST_F(PointerInputTest, OtherButtonsWhileDownAreMoves) {
  input_.OnEnter(0, 0);
  input_.OnButton(0, true, 0, 0);
  // Mask 1 becomes 1 | 4 = 5, and releasing button 0 leaves 4; the up comes when the mask reaches
  // 0.
  input_.OnButton(2, true, 0, 0);
  input_.OnButton(0, false, 0, 0);
  input_.OnButton(2, false, 0, 0);
  input_.OnButton(2, false, 0, 0);  // a release without press changes nothing
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kAdd, 0, 0, 0},
                                         {kDown, 0, 0, 1},
                                         {kMove, 0, 0, 5},
                                         {kMove, 0, 0, 4},
                                         {kUp, 0, 0, 0}}));
}

TEST_F(PointerInputTest, LeavingWhileDraggingRemovesAfterRelease) {
  input_.OnEnter(0, 0);
  input_.OnButton(0, true, 0, 0);
  // Sends nothing while button 0 is held, so the next event is the move to -5 * 2 = -10.
  input_.OnLeave(-1, 0);
  input_.OnMove(-5, 0);
  input_.OnButton(0, false, -5, 0);
  EXPECT_EQ(Phases(), (std::vector<Seen>{{kAdd, 0, 0, 0},
                                         {kDown, 0, 0, 1},
                                         {kMove, -10, 0, 1},
                                         {kUp, -10, 0, 0},
                                         {kRemove, -10, 0, 0}}));
}

TEST_F(PointerInputTest, ScrollIsAHundredPixelsPerStepInverted) {
  input_.OnEnter(1, 1);
  input_.OnScroll(1, 1, 0, 1);
  input_.OnScroll(1, 1, -0.5, -2);
  input_.OnButton(0, true, 1, 1);
  input_.OnScroll(1, 1, 0, 1);
  ASSERT_EQ(events_.size(), 5u);
  struct Expected {
    FlutterPointerPhase phase;
    double dx;
    double dy;
  };
  const Expected expected[] = {{kHover, 0, -100}, {kHover, 50, 200}, {kMove, 0, -100}};
  // Index 0 is the add and 3 the press, so the scrolls are 1, 2 and 4.
  const FlutterPointerEvent* scrolls[] = {&events_[1], &events_[2], &events_[4]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scrolls[i]->signal_kind, kFlutterPointerSignalKindScroll) << i;
    EXPECT_EQ(scrolls[i]->phase, expected[i].phase) << i;
    EXPECT_EQ(scrolls[i]->scroll_delta_x, expected[i].dx) << i;
    EXPECT_EQ(scrolls[i]->scroll_delta_y, expected[i].dy) << i;
    EXPECT_EQ(scrolls[i]->x, 2);
  }
}

}  // namespace
}  // namespace rumo
