// The engine's key data (FlutterEngineSendKeyEvent), the responder that
// today's framework's key handling listens to beside the raw
// "flutter/keyevent" message. It owns the record of the keys held down
// ("flutter/keyboard" reports it): the framework keeps a record of its own
// and takes a press of a held key, or a release of one not held, for a
// fault, so the key data is kept in step with it here, making up a release
// that went missing and dropping one for a key it never saw go down.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "shell/engine/engine_host.h"
#include "shell/framework/key_answers.h"
#include "shell/framework/key_event.h"

namespace rumo {

class KeyEmbedderResponder {
 public:
  // Hands one event to the engine; the engine copies it before this returns.
  using Send = std::function<void(const FlutterKeyEvent& event, KeyAnswer answer)>;

  // Until a sender is set the keys are only recorded, and answered "not
  // handled" at once.
  void SetSender(Send send) { send_ = std::move(send); }

  // A window without the focus gets no key from the user: a release then is
  // the window system letting go of a key that was held as the focus left.
  void OnFocus(bool focused) { focused_ = focused; }

  // Every key goes here, once; `answer` is called once.
  void HandleEvent(const KeyEvent& key, KeyAnswer answer);

  // The keys held down now: Flutter's physical key to the logical key it went
  // down with.
  const std::map<uint64_t, uint64_t>& pressed() const { return pressed_; }

 private:
  void SendEvent(FlutterKeyEventType type, const KeyEvent& key, uint64_t logical, char32_t character,
                 bool synthesized, KeyAnswer answer);

  Send send_;
  bool focused_ = true;
  std::map<uint64_t, uint64_t> pressed_;
};

// The sender that goes through the engine host.
KeyEmbedderResponder::Send EngineKeySender(EngineHost& engine);

}  // namespace rumo
