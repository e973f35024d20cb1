// Flutter's key values for the keys GLFW reports. Physical keys are the USB
// HID usage Flutter names them by (0x00070004 for the A key), found from the
// platform's key code (on Linux the X key code, GLFW's scan code on X11:
// key_mapping_linux.cpp; macOS: key_mapping_macos.cpp); logical keys are what
// the key means in the current layout: the Unicode value of the character it
// types unshifted (0x61 for "a"), or Flutter's value for a key that types none
// (0x0100000001b for Escape). The tables come from Flutter's key data
// (key_tables_*.inc, made by tools/gen_key_tables.py).
#pragma once

#include <cstdint>

namespace rumo {

// Keys Flutter's tables do not name get a value in GLFW's plane of Flutter's
// key space, made from the scan code or GLFW's key number.
constexpr uint64_t kGlfwKeyPlane = 0x01800000000ull;

uint64_t PhysicalKeyFor(int glfw_key, int scancode);
// `character`: what the key types without modifiers in the current layout
// (0 when none).
uint64_t LogicalKeyFor(int glfw_key, char32_t character);

}  // namespace rumo
