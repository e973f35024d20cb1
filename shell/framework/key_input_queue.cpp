#include "shell/framework/key_input_queue.h"

namespace rumo {

KeyInputQueue::~KeyInputQueue() { *alive_ = false; }

KeyInputQueue::Answer KeyInputQueue::OnKey(const KeyEvent& key, bool types_characters) {
  auto entry = std::make_shared<Entry>();
  entry->key = key;
  queue_.push_back(entry);
  typing_key_ = types_characters ? entry : nullptr;
  return [this, entry](bool handled) {
    if (entry->handled) return;  // answered already
    entry->handled = handled;
    Apply();
  };
}

void KeyInputQueue::OnCharacter(char32_t code_point) {
  if (typing_key_ && typing_key_->queued) {
    typing_key_->characters.push_back(code_point);
    return;
  }
  // The key that typed it has been dealt with: what the framework handled
  // types nothing.
  if (typing_key_ && (typing_key_->handled.value_or(false) || typing_key_->taken.value_or(false))) return;
  if (queue_.empty()) {
    apply_character_(code_point);
    return;
  }
  auto entry = std::make_shared<Entry>();
  entry->characters.push_back(code_point);
  entry->handled = false;
  queue_.push_back(std::move(entry));
}

void KeyInputQueue::Apply() {
  // An answer given while a key is being handed over is taken up by the
  // loop below.
  if (applying_) return;
  applying_ = true;
  while (!queue_.empty() && queue_.front()->handled) {
    std::shared_ptr<Entry> front = queue_.front();
    if (!*front->handled && front->key && filter_ && !front->taken) {
      if (!front->asked_input_method) {
        front->asked_input_method = true;
        std::weak_ptr<bool> alive = alive_;
        filter_(*front->key, [this, alive, front](bool taken) {
          if (alive.expired() || !*alive.lock() || front->taken) return;
          front->taken = taken;
          Apply();
        });
      }
      if (!front->taken) break;  // waits for the input method
    }
    std::shared_ptr<Entry> entry = std::move(queue_.front());
    queue_.pop_front();
    entry->queued = false;
    if (*entry->handled || entry->taken.value_or(false)) continue;
    if (entry->key) apply_key_(*entry->key);
    for (char32_t c : entry->characters) apply_character_(c);
  }
  applying_ = false;
}

}  // namespace rumo
