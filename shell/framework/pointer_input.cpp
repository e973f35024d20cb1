/*
 * Reduces the window's mouse callbacks to the life of one pointer, device 0, whose state is
 * whether it is added and which buttons are held. The handlers update that state first and then
 * call Emit, which scales the position and copies the button mask as it stands at that moment.
 */
#include "shell/framework/pointer_input.h"

namespace rumo {

namespace {

// Pixels the engine scrolls per scroll-wheel step.
constexpr double kScrollStep = 100.0;

}  // namespace

void PointerInput::Emit(FlutterPointerPhase phase, double x, double y, FlutterPointerSignalKind signal, double scroll_x,
                        double scroll_y) {
  double scale = scale_();
  FlutterPointerEvent event{};
  event.struct_size = sizeof(event);
  event.phase = phase;
  event.timestamp = static_cast<size_t>(clock_());
  event.x = x * scale;
  event.y = y * scale;
  event.device = 0;
  event.signal_kind = signal;
  event.scroll_delta_x = scroll_x;
  event.scroll_delta_y = scroll_y;
  // A mouse: the engine then reads `buttons` as they are, where for a device
  // of unset kind it would take every press as the primary button.
  event.device_kind = kFlutterPointerDeviceKindMouse;
  event.buttons = buttons_;
  sink_(event);
}

void PointerInput::EnsureAdded(double x, double y) {
  if (added_) return;
  added_ = true;
  Emit(kAdd, x, y);
}

void PointerInput::OnEnter(double x, double y) {
  remove_after_release_ = false;
  EnsureAdded(x, y);
}

void PointerInput::OnLeave(double x, double y) {
  if (!added_) return;
  // The pointer stays added while a drag goes on outside the window; OnButton sends the removal
  // after the last release, unless OnEnter has cancelled it by then.
  if (buttons_) {
    remove_after_release_ = true;
    return;
  }
  added_ = false;
  Emit(kRemove, x, y);
}

void PointerInput::OnMove(double x, double y) {
  EnsureAdded(x, y);
  Emit(MovePhase(), x, y);
}

void PointerInput::OnButton(int button, bool pressed, double x, double y) {
  // Bit 62 is the highest below the sign bit of int64_t; a number outside the range is dropped
  // before it can add the pointer.
  if (button < 0 || button > 62) return;
  EnsureAdded(x, y);
  int64_t bit = int64_t{1} << button;
  int64_t before = buttons_;
  buttons_ = pressed ? (buttons_ | bit) : (buttons_ & ~bit);
  if (buttons_ == before) return;
  if (before == 0) {
    Emit(kDown, x, y);
  } else if (buttons_ == 0) {
    Emit(kUp, x, y);
    if (remove_after_release_) {
      remove_after_release_ = false;
      added_ = false;
      Emit(kRemove, x, y);
    }
  } else {
    Emit(kMove, x, y);
  }
}

void PointerInput::OnScroll(double x, double y, double x_offset, double y_offset) {
  EnsureAdded(x, y);
  Emit(MovePhase(), x, y, kFlutterPointerSignalKindScroll, -x_offset * kScrollStep, -y_offset * kScrollStep);
}

}  // namespace rumo
