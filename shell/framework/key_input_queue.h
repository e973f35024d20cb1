// Keys and typed characters on their way to the text field. Each key goes to
// the framework first, whose answer says whether it handled the key (a
// current framework handles arrows, Backspace and shortcuts itself). The
// field gets a key, and the characters that key typed, only when the
// framework did not handle it, and always in the order they were typed,
// whatever order the answers come back in.
//
// With an input method, a key the framework left alone goes to it next (as
// Flutter's own embedders do); it may take the key, and then neither the key
// nor its characters reach the field. Later keys wait for its answer.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/framework/key_event.h"

namespace rumo {

class KeyInputQueue {
 public:
  using ApplyKey = std::function<void(const KeyEvent& key)>;
  using ApplyCharacter = std::function<void(char32_t code_point)>;
  // Called once with the framework's answer for one key.
  using Answer = std::function<void(bool handled)>;

  // Hands a key to the input method; `done(taken)` is called once, at once
  // or later.
  using InputMethodFilter = std::function<void(const KeyEvent& key, std::function<void(bool taken)> done)>;

  KeyInputQueue(ApplyKey apply_key, ApplyCharacter apply_character)
      : apply_key_(std::move(apply_key)), apply_character_(std::move(apply_character)) {}
  ~KeyInputQueue();
  KeyInputQueue(const KeyInputQueue&) = delete;
  KeyInputQueue& operator=(const KeyInputQueue&) = delete;

  void SetInputMethodFilter(InputMethodFilter filter) { filter_ = std::move(filter); }

  // A key sent to the framework. `types_characters`: the characters that come
  // next belong to this key (a press or a repeat does, a release does not).
  // The returned function takes the answer; it may be called at once.
  Answer OnKey(const KeyEvent& key, bool types_characters);
  // A typed character: applied with the key that typed it.
  void OnCharacter(char32_t code_point);

 private:
  struct Entry {
    std::optional<KeyEvent> key;  // none for characters of no waiting key
    std::vector<char32_t> characters;
    std::optional<bool> handled;  // set once the answer came
    bool queued = true;
    bool asked_input_method = false;
    std::optional<bool> taken;  // the input method's answer
  };

  // Applies the entries at the front whose answer has come.
  void Apply();

  ApplyKey apply_key_;
  ApplyCharacter apply_character_;
  InputMethodFilter filter_;
  bool applying_ = false;
  // Answers that come after this queue is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::deque<std::shared_ptr<Entry>> queue_;
  // The last key, while the characters that follow belong to it.
  std::shared_ptr<Entry> typing_key_;
};

}  // namespace rumo
