#include "shell/window/key_mapping.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "shell/window/glfw_key_event.h"

namespace rumo {
namespace {

#if !defined(__APPLE__)
TEST(KeyMappingTest, PhysicalKeysFromXKeyCodes) {
  struct Case {
    int scancode;
    uint64_t physical;
  };
  const Case cases[] = {
      {38, 0x00070004},  // A
      {9, 0x00070029},   // Escape
      {36, 0x00070028},  // Enter
      {65, 0x0007002c},  // Space
      {50, 0x000700e1},  // left Shift
      {105, 0x000700e4}, // right Control
      {111, 0x00070052}, // up arrow
      {90, 0x00070062},  // keypad 0
      {4000, kGlfwKeyPlane | 4000},
  };
  // GLFW's key number plays no part: the X key code says where the key is.
  for (const auto& c : cases) EXPECT_EQ(PhysicalKeyFor(GLFW_KEY_UNKNOWN, c.scancode), c.physical) << c.scancode;
}
#endif

TEST(KeyMappingTest, LogicalKeysFromTheLayoutAndGlfwKeys) {
  struct Case {
    int key;
    char32_t character;
    uint64_t logical;
  };
  const Case cases[] = {
      {GLFW_KEY_A, U'a', 0x61},
      {GLFW_KEY_A, U'A', 0x61},
      // An AZERTY layout: the key GLFW calls Q types "a".
      {GLFW_KEY_Q, U'a', 0x61},
      {GLFW_KEY_2, U'é', 0xe9},
      {GLFW_KEY_ESCAPE, 0, 0x10000001b},
      {GLFW_KEY_ENTER, 0, 0x10000000d},
      {GLFW_KEY_F1, 0, 0x100000801},
      {GLFW_KEY_LEFT_SHIFT, 0, 0x200000102},
      {GLFW_KEY_RIGHT_SUPER, 0, 0x200000107},
      // The keypad's keys type digits but have values of their own.
      {GLFW_KEY_KP_1, U'1', 0x200000231},
      {GLFW_KEY_SPACE, U' ', 0x20},
      {GLFW_KEY_UNKNOWN, U'ß', 0xdf},
      {GLFW_KEY_WORLD_1, 0, kGlfwKeyPlane | GLFW_KEY_WORLD_1},
  };
  for (const auto& c : cases) EXPECT_EQ(LogicalKeyFor(c.key, c.character), c.logical) << c.key;
}

TEST(KeyMappingTest, ModifierBitsInTheShellsTerms) {
  struct Case {
    int glfw;
    uint32_t ours;
  };
  const Case cases[] = {
      {0, 0},
      {GLFW_MOD_SHIFT, kModShift},
      {GLFW_MOD_CONTROL | GLFW_MOD_ALT, kModControl | kModAlt},
      {GLFW_MOD_SUPER | GLFW_MOD_CAPS_LOCK | GLFW_MOD_NUM_LOCK, kModSuper | kModCapsLock | kModNumLock},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyModifiersFromGlfw(c.glfw), c.ours) << c.glfw;
}

}  // namespace
}  // namespace rumo
