// "flutter/textinput" (JSON method codec): the Flutter side names the input
// field that has focus (its client) and its editing state; keys and typed
// characters then edit that state here, and every change goes back as
// "TextInputClient.updateEditingState" (or, for a client that asked for the
// delta model, "TextInputClient.updateEditingStateWithDeltas"). Enter either
// types a line break (multiline fields) or sends the field's input action.
// An input method, when there is one, composes in the same model and is told
// where the caret (or the text it composes) lies on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/channels/json_codec.h"
#include "shell/framework/candidate_rect.h"
#include "shell/framework/input_method.h"
#include "shell/framework/system_messenger.h"
#include "shell/framework/text_input_model.h"
#include "shell/framework/window_services.h"

namespace rumo {

class TextInputChannel {
 public:
  static constexpr const char* kName = "flutter/textinput";

  TextInputChannel(const SystemMessenger& messenger, WindowServices& window)
      : messenger_(messenger), window_(window) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

  // A key the framework left alone: editing keys and shortcuts act on the field.
  void OnKey(const KeyEvent& key);
  // A character typed.
  void OnChar(char32_t code_point);

  bool HasClient() const { return client_.has_value(); }

  // The input method the field talks to; none (the default) or one that
  // outlives this channel.
  void SetInputMethod(InputMethod* input_method) { input_method_ = input_method; }
  // The events to hand the input method's client.
  InputMethodEvents InputMethodEventsForField();
  // The window moved or changed scale, or gained or lost the focus.
  void OnWindowPlacementChanged() { SendCursorLocation(); }
  void OnWindowFocus(bool focused);

 private:
  struct Client {
    int64_t id;
    std::string input_action;
    bool multiline;
    bool delta_model;
    bool takes_no_input;  // TextInputType.none: no input method
  };

  Bytes HandleCall(const JsonMethodCall& call);
  // `physical`: where the key is, so the shortcut is the same in every layout.
  void OnShortcut(uint64_t physical);
  void OnEnter();
  // Sends the state after a change from `before`.
  void SendEditingState(const std::u16string& before);
  void SendEditingState() { SendEditingState(model_.Utf16Text()); }
  void OnPreedit(std::string_view text, int cursor);
  void OnCommit(std::string_view text);
  void OnDeleteSurrounding(int offset, int count);
  void SendSurroundingText();
  void SendCursorLocation();
  // The field's text changed other than through the input method.
  void ResetInputMethod();

  const SystemMessenger& messenger_;
  WindowServices& window_;
  std::optional<Client> client_;
  TextInputModel model_;
  InputMethod* input_method_ = nullptr;
  bool shown_ = false;
  bool window_focused_ = true;
  std::optional<Transform> transform_;
  std::optional<Rect> marked_rect_;
  std::optional<Rect> caret_rect_;
};

}  // namespace rumo
