#include "shell/framework/lifecycle_channel.h"

#include "shell/channels/string_codec.h"

namespace rumo {

void LifecycleChannel::Start() {
  started_ = true;
  Update();
}

void LifecycleChannel::OnIconify(bool iconified) {
  iconified_ = iconified;
  // Restoring a window gives it back to the user, whose next act reaches it.
  if (!iconified) focused_ = true;
  Update();
}

void LifecycleChannel::OnFocus(bool focused) {
  focused_ = focused;
  Update();
}

void LifecycleChannel::Update() {
  if (!started_) return;
  std::string state = iconified_  ? "AppLifecycleState.paused"
                      : focused_ ? "AppLifecycleState.resumed"
                                 : "AppLifecycleState.inactive";
  if (state == sent_) return;
  sent_ = state;
  messenger_.Send(kName, EncodeStringMessage(state));
}

}  // namespace rumo
