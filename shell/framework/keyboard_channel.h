// "flutter/keyboard" (standard method codec): "getKeyboardState" answers the
// keys held down now, as a map from Flutter's physical key to its logical
// key, so that a framework that starts (or restarts) while a key is held
// knows of it. The shell's key events keep the record.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "shell/channels/standard_codec.h"

namespace rumo {

class KeyboardChannel {
 public:
  static constexpr const char* kName = "flutter/keyboard";

  void OnPress(uint64_t physical, uint64_t logical) { pressed_[physical] = logical; }
  void OnRelease(uint64_t physical) { pressed_.erase(physical); }
  const std::map<uint64_t, uint64_t>& pressed() const { return pressed_; }

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

 private:
  std::map<uint64_t, uint64_t> pressed_;
};

}  // namespace rumo
