// The shell's accessibility: turns the engine's semantics on when assistive
// technology can be reached, and hands the tree's updates and the
// framework's announcements to the platform's adapter.
//
// Linux: assistive technology listens on AT-SPI's accessibility bus, which
// the session bus names "org.a11y.Bus". Semantics go on once that name has
// an owner (at start or whenever it appears later); without a session bus,
// or with the name unowned, they stay off and the shell says so once on
// standard output. macOS: the system's accessibility is always there.
// Main thread only; the bus is watched through GLib's default context,
// which the main loop pumps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/base/status.h"
#include "shell/engine/flutter_embedder_abi.h"
#include "shell/semantics/accessibility_adapter.h"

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
  class BusWatch;
  void OnServiceAppeared();
  void SayOff(const std::string& why);

  AccessibilityHost host_;
  std::function<Status()> enable_semantics_;
  std::unique_ptr<AccessibilityAdapter> adapter_;
  std::unique_ptr<BusWatch> watch_;
  bool said_off_ = false;
};

}  // namespace rumo
