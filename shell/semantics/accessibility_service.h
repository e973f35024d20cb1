// Whether assistive technology can be reached, as the platform learns it:
// Linux watches the session bus for AT-SPI's accessibility bus, macOS's is
// always there. The shell turns semantics on once it is.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace rumo {

struct AccessibilityServiceEvents {
  // The service is there (it may be said again after `absent`).
  std::function<void()> present;
  // It is not there, or has gone; `why` says how, in a few words.
  std::function<void(const std::string& why)> absent;
};

// Watches as long as it lives; once it is gone, no more events come.
class AccessibilityServiceWatch {
 public:
  virtual ~AccessibilityServiceWatch() = default;
};

// What is known at once is told before this returns, and then there is
// nothing to watch (null). Later news comes on the main thread (Linux: from
// GLib's default context, which the main loop pumps).
std::unique_ptr<AccessibilityServiceWatch> WatchAccessibilityService(AccessibilityServiceEvents events);

}  // namespace rumo
