#include "shell/window/key_mapping.h"

#include <GLFW/glfw3.h>

namespace rumo {

// GLFW's scan code on macOS is the virtual key code (kVK_*), which Flutter's
// key data maps too ("macos" scan codes); a generated table of those belongs
// here. Until then only the letters are placed, from GLFW's key numbers,
// which name a letter key by where it is: enough for the editing shortcuts.
uint64_t PhysicalKeyFor(int glfw_key, int scancode) {
  constexpr uint64_t kKeyA = 0x00070004;
  if (glfw_key >= GLFW_KEY_A && glfw_key <= GLFW_KEY_Z) return kKeyA + static_cast<uint64_t>(glfw_key - GLFW_KEY_A);
  return kGlfwKeyPlane | static_cast<uint32_t>(scancode);
}

}  // namespace rumo
