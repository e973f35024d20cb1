// A key as the window layer hands it on, in the shell's own terms: every key
// responder (the engine's key data, the raw "flutter/keyevent" message), the
// text field and the input method read this one event. The window layer
// makes it from the window system's callback; the window system's own
// constants go no further.
#pragma once

#include <cstdint>

namespace rumo {

enum class KeyAction { kPress, kRepeat, kRelease };

// Modifier and lock bits. Their values are the ones the raw key message
// carries (toolkit "glfw"), so the message sends them as they are.
enum KeyModifier : uint32_t {
  kModShift = 0x01, kModControl = 0x02, kModAlt = 0x04,
  kModSuper = 0x08, kModCapsLock = 0x10, kModNumLock = 0x20,
};

struct KeyEvent {
  KeyAction action = KeyAction::kPress;
  // Flutter's physical key (where the key is: the USB HID usage) and logical
  // key (what it means in the current layout).
  uint64_t physical = 0;
  uint64_t logical = 0;
  // The window system's number for the key and the platform's key code (the
  // X key code on Linux), as the raw message reports them.
  int key_code = 0;
  int scan_code = 0;
  uint32_t modifiers = 0;  // KeyModifier bits
  // What the key types in the current layout with no modifier; 0 for none.
  char32_t character = 0;
  // When the key went, on the engine's clock.
  uint64_t timestamp_nanos = 0;
};

// What the key types: its character with Shift applied to letters. Other
// shifted characters depend on the layout and are left as the key prints.
inline char32_t TypedCharacter(const KeyEvent& key) {
  char32_t c = key.character;
  if ((key.modifiers & kModShift) && c >= U'a' && c <= U'z') c -= U'a' - U'A';
  return c;
}

// Flutter's values for the keys the shell acts on itself.
namespace logical_keys {
constexpr uint64_t kEnter = 0x0010000000d;
constexpr uint64_t kEscape = 0x0010000001b;
constexpr uint64_t kBackspace = 0x00100000008;
constexpr uint64_t kDelete = 0x0010000007f;
constexpr uint64_t kArrowLeft = 0x00100000302;
constexpr uint64_t kArrowRight = 0x00100000303;
constexpr uint64_t kEnd = 0x00100000305;
constexpr uint64_t kHome = 0x00100000306;
constexpr uint64_t kNumpadEnter = 0x0020000020d;
}  // namespace logical_keys

// Editing shortcuts go by where the key is, whatever the layout prints on it.
namespace physical_keys {
constexpr uint64_t kKeyA = 0x00070004;
constexpr uint64_t kKeyC = 0x00070006;
constexpr uint64_t kKeyV = 0x00070019;
constexpr uint64_t kKeyX = 0x0007001b;
}  // namespace physical_keys

}  // namespace rumo
