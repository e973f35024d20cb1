#include "shell/framework/key_embedder_responder.h"

#include <string>

#include "shell/base/unicode.h"

namespace rumo {

void KeyEmbedderResponder::HandleEvent(const KeyEvent& key, KeyAnswer answer) {
  auto held = pressed_.find(key.physical);
  bool was_held = held != pressed_.end();
  uint64_t held_logical = was_held ? held->second : 0;
  if (key.action == KeyAction::kRelease) {
    pressed_.erase(key.physical);
  } else if (!was_held || key.action == KeyAction::kPress) {
    pressed_[key.physical] = key.logical;
  }
  if (!send_) {
    answer(false);
    return;
  }
  if (key.action == KeyAction::kRelease && !was_held) {
    // Pressed before the window had the focus: the framework never saw it go
    // down, and nothing goes to the engine.
    answer(false);
    return;
  }
  // A held key keeps the logical key it went down with, whatever the layout
  // says now.
  uint64_t logical = was_held && key.action != KeyAction::kPress ? held_logical : key.logical;
  switch (key.action) {
    case KeyAction::kRelease:
      SendEvent(kFlutterKeyEventTypeUp, key, logical, U'\0', !focused_, std::move(answer));
      return;
    case KeyAction::kPress:
      if (was_held) {
        // The release went missing (it happened elsewhere): it is made up first.
        SendEvent(kFlutterKeyEventTypeUp, key, held_logical, U'\0', true, [](bool) {});
      }
      SendEvent(kFlutterKeyEventTypeDown, key, logical, TypedCharacter(key), false, std::move(answer));
      return;
    case KeyAction::kRepeat:
      // A repeat of a key the framework never saw go down is its press.
      SendEvent(was_held ? kFlutterKeyEventTypeRepeat : kFlutterKeyEventTypeDown, key, logical, TypedCharacter(key),
                false, std::move(answer));
      return;
  }
}

void KeyEmbedderResponder::SendEvent(FlutterKeyEventType type, const KeyEvent& key, uint64_t logical,
                                     char32_t character, bool synthesized, KeyAnswer answer) {
  FlutterKeyEvent event{};
  event.struct_size = sizeof(event);
  event.timestamp = static_cast<double>(key.timestamp_nanos) / 1000.0;
  event.type = type;
  event.physical = key.physical;
  event.logical = logical;
  std::string text;
  if (character != 0) AppendUtf8(text, character);
  event.character = text.empty() ? nullptr : text.c_str();
  event.synthesized = synthesized;
  event.device_type = kFlutterKeyEventDeviceTypeKeyboard;
  send_(event, std::move(answer));
}

KeyEmbedderResponder::Send EngineKeySender(EngineHost& engine) {
  return [&engine](const FlutterKeyEvent& event, KeyAnswer answer) { engine.SendKeyEvent(event, std::move(answer)); };
}

}  // namespace rumo
