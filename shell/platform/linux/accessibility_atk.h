// The Linux adapter's own entry point: the ATK objects with or without the
// AT-SPI bridge that serves them on the accessibility bus. Without it the
// objects are reachable in this process only (through atk_get_root()), for
// tests and benchmarks of the objects themselves.
#pragma once

#include <memory>

#include "shell/base/status.h"
#include "shell/semantics/accessibility_adapter.h"

namespace rumo {

enum class AtSpiBridge { kStart, kNone };

// One adapter at a time: ATK has one root.
Result<std::unique_ptr<AccessibilityAdapter>> StartAtkAdapter(AccessibilityHost host, AtSpiBridge bridge);

}  // namespace rumo
