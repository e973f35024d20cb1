// What a platform's accessibility adapter (ATK on Linux, NSAccessibility on
// macOS) offers the shell, and what it needs from it. The adapter keeps the
// semantics tree and shows it to assistive technology; everything runs on
// the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/base/status.h"
#include "shell/semantics/semantics_tree.h"

namespace rumo {

// Where the window's content lies on screen: its origin and size in screen
// coordinates, and the framebuffer pixels per screen coordinate.
struct WindowFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double pixels_per_coordinate = 1.0;
};

struct AccessibilityHost {
  // The application's name as assistive technology lists it.
  std::string app_name;
  std::function<WindowFrame()> window_frame;
  // Asks the engine to perform `action` on node `id`.
  std::function<void(int32_t id, SemanticsAction action)> dispatch;
  // macOS: the window (an NSWindow*), under whose content view the tree
  // hangs. Unused on Linux, where ATK's root is the application.
  void* native_window = nullptr;
};

class AccessibilityAdapter {
 public:
  virtual ~AccessibilityAdapter() = default;
  virtual void Apply(SemanticsUpdate update) = 0;
  // Has assistive technology speak `message` (the framework's announcement).
  virtual void Announce(const std::string& message) = 0;
};

// Connects to the platform's accessibility service. Linux: starts the
// AT-SPI bridge, which registers the application on the accessibility bus.
Result<std::unique_ptr<AccessibilityAdapter>> StartAccessibilityAdapter(AccessibilityHost host);

}  // namespace rumo
