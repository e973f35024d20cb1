#include "shell/framework/key_mapping.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace rumo {

namespace {

struct KeyPair {
  int from;
  uint64_t to;
};

// kXkbToPhysical: X key code -> physical key; kGlfwToLogical: GLFW key ->
// logical key, for the keys that type no character. Both sorted by `from`.
#include "shell/framework/key_tables.inc"

template <size_t N>
const KeyPair* Find(const KeyPair (&table)[N], int from) {
  auto it = std::lower_bound(std::begin(table), std::end(table), from,
                             [](const KeyPair& p, int value) { return p.from < value; });
  return it != std::end(table) && it->from == from ? &*it : nullptr;
}

}  // namespace

uint64_t PhysicalKeyFor(int scancode) {
  if (const KeyPair* p = Find(kXkbToPhysical, scancode)) return p->to;
  return kGlfwKeyPlane | static_cast<uint32_t>(scancode);
}

uint64_t LogicalKeyFor(int glfw_key, char32_t character) {
  // Named keys first: the keypad's keys type digits but have values of their own.
  if (const KeyPair* p = Find(kGlfwToLogical, glfw_key)) return p->to;
  if (character != 0) {
    // Letters are named by their lower case, as the unshifted key types them.
    if (character >= U'A' && character <= U'Z') character += U'a' - U'A';
    return character;
  }
  return kGlfwKeyPlane | static_cast<uint32_t>(glfw_key);
}

}  // namespace rumo
