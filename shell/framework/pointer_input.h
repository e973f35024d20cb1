// Turns the window's mouse events into the engine's pointer events.
//
// Positions arrive in screen coordinates and leave in framebuffer pixels.
// The engine expects a pointer to be added before anything else happens to
// it and removed only with no button down, so an event for a pointer not yet
// added adds it first, and leaving the window while dragging removes the
// pointer only after the last button is released. A press while no button is
// down is "down", the release of the last one "up"; any other change of the
// buttons, and moves with a button down, are "move"; moves without one are
// "hover". Scroll-wheel steps become scroll signals of 100 pixels per step,
// with the sign inverted.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/engine/flutter_embedder_abi.h"

namespace rumo {

class PointerInput {
 public:
  using Sink = std::function<void(const FlutterPointerEvent& event)>;
  // Microseconds on the engine's clock.
  using Clock = std::function<uint64_t()>;
  // Framebuffer pixels per screen coordinate.
  using Scale = std::function<double()>;

  PointerInput(Sink sink, Clock clock, Scale scale)
      : sink_(std::move(sink)), clock_(std::move(clock)), scale_(std::move(scale)) {}

  void OnEnter(double x, double y);
  void OnLeave(double x, double y);
  void OnMove(double x, double y);
  // `button`: GLFW's button number (0 primary, 1 secondary, 2 middle, ...).
  void OnButton(int button, bool pressed, double x, double y);
  void OnScroll(double x, double y, double x_offset, double y_offset);

 private:
  void Emit(FlutterPointerPhase phase, double x, double y, FlutterPointerSignalKind signal = kFlutterPointerSignalKindNone,
            double scroll_x = 0, double scroll_y = 0);
  void EnsureAdded(double x, double y);
  FlutterPointerPhase MovePhase() const { return buttons_ ? kMove : kHover; }

  Sink sink_;
  Clock clock_;
  Scale scale_;
  bool added_ = false;
  bool remove_after_release_ = false;
  int64_t buttons_ = 0;
};

}  // namespace rumo
