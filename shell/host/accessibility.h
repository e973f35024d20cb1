// The shell's accessibility: turns the engine's semantics on when assistive
// technology can be reached (the platform's watch, accessibility_service.h,
// says when: at start or whenever it appears later), and hands the tree's
// updates and the framework's announcements to the platform's adapter.
// While it cannot be reached, semantics stay off and the shell says so once
// on standard output. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/base/status.h"
#include "shell/engine/flutter_embedder_abi.h"
#include "shell/semantics/accessibility_adapter.h"
#include "shell/semantics/accessibility_service.h"

namespace rumo {

class Accessibility {
 public:
  // `enable_semantics` turns the engine's semantics on.
  Accessibility(AccessibilityHost host, std::function<Status()> enable_semantics);
  ~Accessibility();
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  // Looks for the accessibility service (once the engine runs).
  void Start();

  // From the engine's semantics callback, during it.
  void OnSemanticsUpdate(const FlutterSemanticsUpdate2* update);
  // The framework's announcement ("flutter/accessibility").
  void Announce(const std::string& message);

  bool active() const { return adapter_ != nullptr; }

 private:
  void OnServiceAppeared();
  void SayOff(const std::string& why);

  AccessibilityHost host_;
  std::function<Status()> enable_semantics_;
  std::unique_ptr<AccessibilityAdapter> adapter_;
  std::unique_ptr<AccessibilityServiceWatch> watch_;
  bool said_off_ = false;
};

}  // namespace rumo
