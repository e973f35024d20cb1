// "flutter/textinput" (JSON method codec): the Flutter side names the input
// field that has focus (its client) and its editing state; keys and typed
// characters then edit that state here, and every change goes back as
// "TextInputClient.updateEditingState". Enter either types a line break
// (multiline fields) or sends the field's input action.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/json_codec.h"
#include "shell/system_messenger.h"
#include "shell/text_input_model.h"
#include "shell/window_services.h"

namespace rumo {

class TextInputChannel {
 public:
  static constexpr const char* kName = "flutter/textinput";

  TextInputChannel(const SystemMessenger& messenger, WindowServices& window)
      : messenger_(messenger), window_(window) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

  // A GLFW key event (key, scancode, action, modifier bits).
  void OnKey(int key, int scancode, int action, int mods);
  // A character typed (GLFW's character callback).
  void OnChar(char32_t code_point);

  bool HasClient() const { return client_.has_value(); }

 private:
  struct Client {
    int64_t id;
    std::string input_action;
    bool multiline;
  };

  Bytes HandleCall(const JsonMethodCall& call);
  void OnShortcut(int key);
  void OnEnter();
  void SendEditingState();

  const SystemMessenger& messenger_;
  WindowServices& window_;
  std::optional<Client> client_;
  TextInputModel model_;
};

}  // namespace rumo
