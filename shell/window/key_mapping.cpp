#include "shell/window/key_mapping.h"

#include "shell/window/key_table.h"

namespace rumo {

namespace {

// kGlfwToLogical: GLFW key -> logical key, for the keys that type no
// character; sorted by the GLFW key.
#include "shell/window/key_tables_glfw.inc"

}  // namespace

uint64_t LogicalKeyFor(int glfw_key, char32_t character) {
  // Named keys first: the keypad's keys type digits but have values of their own.
  if (const KeyPair* p = FindKey(kGlfwToLogical, glfw_key)) return p->to;
  if (character != 0) {
    // Letters are named by their lower case, as the unshifted key types them.
    if (character >= U'A' && character <= U'Z') character += U'a' - U'A';
    return character;
  }
  return kGlfwKeyPlane | static_cast<uint32_t>(glfw_key);
}

}  // namespace rumo
