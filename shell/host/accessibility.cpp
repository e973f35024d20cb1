/*
 * Switches semantics on when an accessibility service appears, not before. Start sets up the
 * watch, whose callback creates the adapter; until then updates and announcements are dropped.
 * Once it exists, they go straight to it.
 */
#include "shell/host/accessibility.h"

#include <utility>

#include "shell/base/logger.h"
#include "shell/semantics/semantics_update_reader.h"

namespace rumo {

Accessibility::Accessibility(AccessibilityHost host, std::function<Status()> enable_semantics)
    : host_(std::move(host)), enable_semantics_(std::move(enable_semantics)) {}

Accessibility::~Accessibility() {
  // The watch's callbacks use this object and its adapter, so the watch goes first.
  watch_.reset();
  adapter_.reset();
}

void Accessibility::Start() {
  watch_ = WatchAccessibilityService({
      .present = [this] { OnServiceAppeared(); },
      .absent = [this](const std::string& why) { SayOff(why); },
  });
}

void Accessibility::OnServiceAppeared() {
  // A service reported again keeps the existing adapter.
  if (adapter_) return;
  auto adapter = StartAccessibilityAdapter(host_);
  if (!adapter) {
    SayOff(adapter.error().message());
    return;
  }
  // Stored before semantics are enabled, so that updates find it.
  adapter_ = std::move(adapter.value());
  if (Status s = enable_semantics_(); !s.ok()) {
    PrintLine("rumo: accessibility: " + s.error().message());
    return;
  }
  PrintLine("rumo: accessibility on: the application's semantics reach assistive technology");
}

void Accessibility::SayOff(const std::string& why) {
  // Said at most once, and not after an adapter has started.
  if (said_off_ || adapter_) return;
  said_off_ = true;
  PrintLine("rumo: accessibility off: " + why + "; semantics stay off");
}

void Accessibility::OnSemanticsUpdate(const FlutterSemanticsUpdate2* update) {
  if (adapter_) adapter_->Apply(ReadSemanticsUpdate(update));
}

void Accessibility::Announce(const std::string& message) {
  if (adapter_) adapter_->Announce(message);
}

}  // namespace rumo
