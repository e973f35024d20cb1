/*
 * Carries clipboard, title, close, cursor and placement requests to the GLFW window. Changes to
 * the clipboard or title and requests to close pass through OnMainThread, which runs them at once
 * on the main thread and queues them from another, so the call may return before the change is
 * made. Reading the clipboard, setting the cursor and asking for the placement call GLFW directly
 * and so belong on the main thread.
 */
#include "shell/window/glfw_window_services.h"

#include <GLFW/glfw3.h>

namespace rumo {

void GlfwWindowServices::OnMainThread(std::function<void()> work) {
  if (std::this_thread::get_id() == main_thread_) {
    work();
  } else {
    main_queue_.Post(std::move(work));
  }
}

std::optional<std::string> GlfwWindowServices::ClipboardText() {
  // GLFW owns this string and may free it at the next clipboard call, hence the copy below. Null
  // means an empty clipboard or one without text.
  const char* text = glfwGetClipboardString(window_.handle());
  if (!text) return std::nullopt;
  return std::string(text);
}

void GlfwWindowServices::SetClipboardText(const std::string& text) {
  // The text is captured by value because queued work may run after the caller's string is gone.
  OnMainThread([handle = window_.handle(), text] { glfwSetClipboardString(handle, text.c_str()); });
}

void GlfwWindowServices::SetTitle(const std::string& title) {
  OnMainThread([&window = window_, title] { window.SetTitle(title); });
}

void GlfwWindowServices::RequestClose() {
  OnMainThread([&window = window_] { window.RequestClose(); });
}

}  // namespace rumo

namespace rumo {

namespace {

// GLFW's standard shape for `cursor`. GLFW before 3.4 has no "not allowed"
// or four-way shape: the arrow and the crosshair come nearest.
int StandardShape(SystemCursor cursor) {
  switch (cursor) {
    case SystemCursor::kIBeam: return GLFW_IBEAM_CURSOR;
    case SystemCursor::kCrosshair: return GLFW_CROSSHAIR_CURSOR;
    case SystemCursor::kHand: return GLFW_HAND_CURSOR;
    case SystemCursor::kResizeLeftRight: return GLFW_HRESIZE_CURSOR;
    case SystemCursor::kResizeUpDown: return GLFW_VRESIZE_CURSOR;
#ifdef GLFW_NOT_ALLOWED_CURSOR
    case SystemCursor::kResizeAll: return GLFW_RESIZE_ALL_CURSOR;
    case SystemCursor::kNotAllowed: return GLFW_NOT_ALLOWED_CURSOR;
#else
    case SystemCursor::kResizeAll: return GLFW_CROSSHAIR_CURSOR;
    case SystemCursor::kNotAllowed: return GLFW_ARROW_CURSOR;
#endif
    case SystemCursor::kArrow:
    case SystemCursor::kHidden: break;
  }
  return GLFW_ARROW_CURSOR;
}

}  // namespace

GlfwWindowServices::~GlfwWindowServices() {
  // Must run before glfwTerminate, which destroys the remaining cursors itself. Null entries are
  // shapes that could not be made.
  for (auto& [shape, cursor] : cursors_) {
    if (cursor) glfwDestroyCursor(cursor);
  }
}

void GlfwWindowServices::SetCursor(SystemCursor cursor) {
  GLFWwindow* window = window_.handle();
  if (cursor == SystemCursor::kHidden) {
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
  auto it = cursors_.find(cursor);
  // A failed creation is stored as null too, so a missing shape is not tried again on each call.
  if (it == cursors_.end()) it = cursors_.emplace(cursor, glfwCreateStandardCursor(StandardShape(cursor))).first;
  // A shape the system lacks leaves the default arrow (null).
  glfwSetCursor(window, it->second);
}

WindowServices::ContentPlacement GlfwWindowServices::Placement() {
  int x = 0, y = 0;
  glfwGetWindowPos(window_.handle(), &x, &y);
  // The view's logical pixels to the window system's coordinates, which on
  // X11 are the screen's pixels.
  double per_coordinate = window_.PixelsPerCoordinate();
  // With a pixel ratio of 3 and 2 framebuffer pixels per coordinate, one logical pixel spans 1.5
  // coordinates.
  double ratio = window_.CurrentMetrics().pixel_ratio / (per_coordinate > 0 ? per_coordinate : 1.0);
  return {static_cast<double>(x), static_cast<double>(y), ratio};
}

}  // namespace rumo
