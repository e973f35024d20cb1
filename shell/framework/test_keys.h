// Keys as the window layer hands them on, for tests that have no window:
// GLFW's key numbers, the X key codes of a US layout, Flutter's physical and
// logical values and the character each key prints.
#pragma once

#include <cstdint>

#include "shell/framework/key_event.h"

namespace rumo {

struct TestKey {
  int code;
  int scan;
  uint64_t physical;
  uint64_t logical;
  char32_t character;
};

namespace test_keys {
inline constexpr TestKey kA{65, 38, 0x00070004, 0x61, U'a'};
inline constexpr TestKey kB{66, 56, 0x00070005, 0x62, U'b'};
inline constexpr TestKey kC{67, 54, 0x00070006, 0x63, U'c'};
inline constexpr TestKey kG{71, 42, 0x0007000a, 0x67, U'g'};
inline constexpr TestKey kK{75, 45, 0x0007000e, 0x6b, U'k'};
inline constexpr TestKey kS{83, 39, 0x00070016, 0x73, U's'};
inline constexpr TestKey kV{86, 55, 0x00070019, 0x76, U'v'};
inline constexpr TestKey kX{88, 53, 0x0007001b, 0x78, U'x'};
inline constexpr TestKey kSpace{32, 65, 0x0007002c, 0x20, U' '};
inline constexpr TestKey kEscape{256, 9, 0x00070029, logical_keys::kEscape, 0};
inline constexpr TestKey kEnter{257, 36, 0x00070028, logical_keys::kEnter, 0};
inline constexpr TestKey kBackspace{259, 22, 0x0007002a, logical_keys::kBackspace, 0};
inline constexpr TestKey kDelete{261, 119, 0x0007004c, logical_keys::kDelete, 0};
inline constexpr TestKey kArrowRight{262, 114, 0x0007004f, logical_keys::kArrowRight, 0};
inline constexpr TestKey kArrowLeft{263, 113, 0x00070050, logical_keys::kArrowLeft, 0};
inline constexpr TestKey kHome{268, 110, 0x0007004a, logical_keys::kHome, 0};
inline constexpr TestKey kEnd{269, 115, 0x0007004d, logical_keys::kEnd, 0};
inline constexpr TestKey kF1{290, 67, 0x0007003a, 0x00100000801, 0};
inline constexpr TestKey kNumpadEnter{335, 104, 0x00070058, logical_keys::kNumpadEnter, 0};
inline constexpr TestKey kShiftLeft{340, 50, 0x000700e1, 0x00200000102, 0};
}  // namespace test_keys

inline KeyEvent MakeKey(const TestKey& key, KeyAction action, uint32_t modifiers = 0) {
  KeyEvent event;
  event.action = action;
  event.physical = key.physical;
  event.logical = key.logical;
  event.key_code = key.code;
  event.scan_code = key.scan;
  event.modifiers = modifiers;
  event.character = key.character;
  return event;
}

}  // namespace rumo
