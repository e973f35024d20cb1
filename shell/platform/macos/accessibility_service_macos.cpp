// macOS: the system's accessibility is always there.
#include "shell/semantics/accessibility_service.h"

namespace rumo {

std::unique_ptr<AccessibilityServiceWatch> WatchAccessibilityService(AccessibilityServiceEvents events) {
  events.present();
  return nullptr;
}

}  // namespace rumo
