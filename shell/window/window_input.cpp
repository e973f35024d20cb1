/*
 * Routes GLFW's callbacks for one window to the pointer input, the system channels and the engine.
 * Install stores this object in the window's user pointer, and each callback finds it again
 * through From. Size and scale changes send metrics at once, while moves only trigger the
 * debouncer, whose work waits until the main loop calls RunDueWork. The window, engine and
 * channels are held by reference and must outlive this object.
 */
#include "shell/window/window_input.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <vector>

#include "shell/base/logger.h"
#include "shell/window/glfw_key_event.h"

namespace rumo {

namespace {

constexpr uint64_t kPositionDebounceNanos = 50'000'000;

struct CursorPosition {
  double x = 0;
  double y = 0;
};

// The enter, button and scroll callbacks carry no position, so they ask for it here, in screen
// coordinates relative to the content area.
CursorPosition Cursor(GLFWwindow* window) {
  CursorPosition p;
  glfwGetCursorPos(window, &p.x, &p.y);
  return p;
}

}  // namespace

// Flutter's clock counts nanoseconds and its pointer events microseconds, hence the division by
// 1000. The scale is passed as a function so that it is read afresh after the window changes
// monitor.
WindowInput::WindowInput(Window& window, EngineHost& engine, SystemChannels& channels)
    : window_(window),
      engine_(engine),
      channels_(channels),
      pointer_([&engine](const FlutterPointerEvent& event) { engine.SendPointerEvent(event); },
               [] { return FlutterEngineGetCurrentTime() / 1000; },
               [&window] { return window.PixelsPerCoordinate(); }),
      // The window's display may be another one now.
      displays_(engine, [this] { SendMetrics(); }),
      position_updates_(kPositionDebounceNanos) {}

// GLFW takes plain function pointers, so the callbacks cannot capture `this`. The user pointer
// must be set whenever one of them runs, and nothing else may use it.
WindowInput& WindowInput::From(GLFWwindow* window) { return *static_cast<WindowInput*>(glfwGetWindowUserPointer(window)); }

void WindowInput::Install() {
  GLFWwindow* w = window_.handle();
  glfwSetWindowUserPointer(w, this);
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int, int) { From(w).SendMetrics(); });
  glfwSetWindowContentScaleCallback(w, [](GLFWwindow* w, float, float) { From(w).SendMetrics(); });
  glfwSetWindowPosCallback(w, [](GLFWwindow* w, int, int) {
    From(w).position_updates_.Trigger(FlutterEngineGetCurrentTime());
  });
  glfwSetWindowIconifyCallback(w, [](GLFWwindow* w, int iconified) {
    From(w).channels_.OnIconify(iconified == GLFW_TRUE);
  });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* w, int focused) {
    From(w).channels_.OnFocus(focused == GLFW_TRUE);
  });
  glfwSetWindowCloseCallback(w, [](GLFWwindow* w) {
    // The framework may keep the window open (unsaved work); it answers later.
    if (!From(w).channels_.OnCloseRequested()) glfwSetWindowShouldClose(w, GLFW_FALSE);
  });
  glfwSetKeyCallback(w, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    From(w).channels_.OnKey(KeyEventFromGlfw(key, scancode, action, mods, FlutterEngineGetCurrentTime()));
  });
  glfwSetCharCallback(w, [](GLFWwindow* w, unsigned int code_point) {
    From(w).channels_.OnChar(static_cast<char32_t>(code_point));
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int entered) {
    CursorPosition p = Cursor(w);
    if (entered) {
      From(w).pointer_.OnEnter(p.x, p.y);
    } else {
      From(w).pointer_.OnLeave(p.x, p.y);
    }
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow* w, double x, double y) { From(w).pointer_.OnMove(x, y); });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int button, int action, int) {
    CursorPosition p = Cursor(w);
    // Mouse buttons report only press and release, never repeat, so anything but a press is a
    // release.
    From(w).pointer_.OnButton(button, action == GLFW_PRESS, p.x, p.y);
  });
  glfwSetScrollCallback(w, [](GLFWwindow* w, double x_offset, double y_offset) {
    CursorPosition p = Cursor(w);
    From(w).pointer_.OnScroll(p.x, p.y, x_offset, y_offset);
  });
  // Displays go first because the metrics name one of them by its id.
  displays_.Start();
  SendMetrics();
}

// The window must still exist here. The user pointer is cleared last, so no installed callback can
// find it null.
WindowInput::~WindowInput() {
  GLFWwindow* w = window_.handle();
  glfwSetFramebufferSizeCallback(w, nullptr);
  glfwSetWindowContentScaleCallback(w, nullptr);
  glfwSetWindowPosCallback(w, nullptr);
  glfwSetWindowIconifyCallback(w, nullptr);
  glfwSetWindowFocusCallback(w, nullptr);
  glfwSetWindowCloseCallback(w, nullptr);
  glfwSetKeyCallback(w, nullptr);
  glfwSetCharCallback(w, nullptr);
  glfwSetCursorEnterCallback(w, nullptr);
  glfwSetCursorPosCallback(w, nullptr);
  glfwSetMouseButtonCallback(w, nullptr);
  glfwSetScrollCallback(w, nullptr);
  glfwSetWindowUserPointer(w, nullptr);
}

void WindowInput::SendMetrics() {
  Window::Metrics m = window_.CurrentMetrics();
  // Zeroed so that fields not set below hold no garbage; struct_size tells the engine which
  // version of the struct it was given.
  FlutterWindowMetricsEvent event{};
  event.struct_size = sizeof(event);
  event.width = static_cast<size_t>(std::max(m.width, 0));
  event.height = static_cast<size_t>(std::max(m.height, 0));
  event.pixel_ratio = m.pixel_ratio;
  // A window partly off the left or top edge has no position the event can
  // carry; it is sent as the edge.
  event.left = static_cast<size_t>(std::max(m.left, 0));
  // Unclamped, a top of -40 would wrap to a huge size_t.
  event.top = static_cast<size_t>(std::max(m.top, 0));
  event.display_id = displays_.IdOf(m.monitor);
  engine_.SendWindowMetrics(event);
  // The input method's candidate window follows the caret across the screen.
  channels_.OnWindowPlacementChanged();
}

void WindowInput::RunDueWork() {
  // However many moves came before, one send suffices, since SendMetrics reads the window's
  // current state.
  if (position_updates_.TakeIfDue(FlutterEngineGetCurrentTime())) SendMetrics();
}

// An upper limit for the main loop's sleep: waiting longer would hold back the metrics after a
// move.
uint64_t WindowInput::NanosUntilDueWork() const { return position_updates_.NanosUntilDue(FlutterEngineGetCurrentTime()); }

}  // namespace rumo
