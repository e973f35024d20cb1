// Keys and typed characters on their way to the text field. Each key goes to
// the framework first, whose answer says whether it handled the key (a
// current framework handles arrows, Backspace and shortcuts itself). The
// field gets a key, and the characters that key typed, only when the
// framework did not handle it, and always in the order they were typed,
// whatever order the answers come back in.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rumo {

class KeyInputQueue {
 public:
  struct Key {
    int key;
    int scancode;
    int action;
    int mods;
  };
  using ApplyKey = std::function<void(const Key& key)>;
  using ApplyCharacter = std::function<void(char32_t code_point)>;
  // Called once with the framework's answer for one key.
  using Answer = std::function<void(bool handled)>;

  KeyInputQueue(ApplyKey apply_key, ApplyCharacter apply_character)
      : apply_key_(std::move(apply_key)), apply_character_(std::move(apply_character)) {}

  // A key sent to the framework. `types_characters`: the characters that come
  // next belong to this key (a press or a repeat does, a release does not).
  // The returned function takes the answer; it may be called at once.
  Answer OnKey(const Key& key, bool types_characters);
  // A typed character: applied with the key that typed it.
  void OnCharacter(char32_t code_point);

 private:
  struct Entry {
    std::optional<Key> key;  // none for characters of no waiting key
    std::vector<char32_t> characters;
    std::optional<bool> handled;  // set once the answer came
    bool queued = true;
  };

  // Applies the entries at the front whose answer has come.
  void Apply();

  ApplyKey apply_key_;
  ApplyCharacter apply_character_;
  std::deque<std::shared_ptr<Entry>> queue_;
  // The last key, while the characters that follow belong to it.
  std::shared_ptr<Entry> typing_key_;
};

}  // namespace rumo
