#include "shell/window/glfw_key_event.h"

#include <GLFW/glfw3.h>

#include <vector>

#include "shell/base/unicode.h"
#include "shell/window/key_mapping.h"

namespace rumo {

namespace {

// The character `key` types in the current layout without modifiers; 0 when
// it types none.
char32_t KeyCharacter(int key, int scancode) {
  // GLFW names only the keys whose character depends on the layout, and
  // rejects the scan codes of keys it does not know (a key mapped on the fly,
  // as input tools do for characters missing from the layout).
  if (key == GLFW_KEY_UNKNOWN) return 0;
  if (key == GLFW_KEY_SPACE) return U' ';
  const char* name = glfwGetKeyName(key, scancode);
  if (!name) return 0;
  std::vector<char32_t> characters = Utf8ToCodePoints(name);
  return characters.size() == 1 ? characters[0] : 0;
}

// The raw key message names its toolkit "glfw" and sends the shell's bits as
// they are: they must stay GLFW's.
static_assert(kModShift == GLFW_MOD_SHIFT && kModControl == GLFW_MOD_CONTROL && kModAlt == GLFW_MOD_ALT &&
              kModSuper == GLFW_MOD_SUPER && kModCapsLock == GLFW_MOD_CAPS_LOCK && kModNumLock == GLFW_MOD_NUM_LOCK);

KeyAction ActionFromGlfw(int action) {
  switch (action) {
    case GLFW_RELEASE: return KeyAction::kRelease;
    case GLFW_REPEAT: return KeyAction::kRepeat;
    default: return KeyAction::kPress;
  }
}

}  // namespace

uint32_t KeyModifiersFromGlfw(int mods) {
  struct Bit {
    int glfw;
    KeyModifier ours;
  };
  constexpr Bit kBits[] = {
      {GLFW_MOD_SHIFT, kModShift},         {GLFW_MOD_CONTROL, kModControl}, {GLFW_MOD_ALT, kModAlt},
      {GLFW_MOD_SUPER, kModSuper},         {GLFW_MOD_CAPS_LOCK, kModCapsLock}, {GLFW_MOD_NUM_LOCK, kModNumLock},
  };
  uint32_t modifiers = 0;
  for (const Bit& b : kBits) {
    if (mods & b.glfw) modifiers |= b.ours;
  }
  return modifiers;
}

KeyEvent KeyEventFromGlfw(int key, int scancode, int action, int mods, uint64_t timestamp_nanos) {
  KeyEvent event;
  event.action = ActionFromGlfw(action);
  event.character = KeyCharacter(key, scancode);
  event.physical = PhysicalKeyFor(key, scancode);
  event.logical = LogicalKeyFor(key, event.character);
  event.key_code = key;
  event.scan_code = scancode;
  event.modifiers = KeyModifiersFromGlfw(mods);
  event.timestamp_nanos = timestamp_nanos;
  return event;
}

}  // namespace rumo
