// What the shell's system channels need of the window system: the clipboard,
// the window title, closing the window and the pointer's shape. GLFW
// provides them in the running shell (glfw_window_services.h); tests give
// their own.
#pragma once

#include <optional>
#include <string>

#include "shell/framework/system_cursor.h"

namespace rumo {

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // The clipboard's text; nullopt when it holds none. Main thread only.
  virtual std::optional<std::string> ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Asks the window to close, as its close button does. Any thread.
  virtual void RequestClose() = 0;
  // Gives the pointer over the window this shape. Main thread only.
  virtual void SetCursor(SystemCursor cursor) = 0;

  // Where the window's content lies on the screen, in pixels, and how many
  // pixels a logical pixel of the view takes.
  struct ContentPlacement {
    double x = 0;
    double y = 0;
    double pixel_ratio = 1;
  };
  virtual ContentPlacement Placement() { return {}; }
};

}  // namespace rumo
