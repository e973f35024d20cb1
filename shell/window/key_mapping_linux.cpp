#include "shell/window/key_mapping.h"

#include "shell/window/key_table.h"

namespace rumo {

namespace {

// kXkbToPhysical: X key code -> physical key, sorted by the key code.
#include "shell/window/key_tables_linux.inc"

}  // namespace

uint64_t PhysicalKeyFor(int /*glfw_key*/, int scancode) {
  if (const KeyPair* p = FindKey(kXkbToPhysical, scancode)) return p->to;
  return kGlfwKeyPlane | static_cast<uint32_t>(scancode);
}

}  // namespace rumo
