// GLFW's key callback as the shell's KeyEvent: Flutter's physical and
// logical keys, the character the key prints in the current layout, the
// modifier bits and the action in the shell's own terms. Main thread only
// (the layout is read from GLFW).
#pragma once

#include <cstdint>

#include "shell/framework/key_event.h"

namespace rumo {

KeyEvent KeyEventFromGlfw(int key, int scancode, int action, int mods, uint64_t timestamp_nanos);

// The shell's modifier bits for GLFW's.
uint32_t KeyModifiersFromGlfw(int mods);

}  // namespace rumo
