/*
 * Edits the focused text field on behalf of the Flutter framework. JSON calls come in through
 * HandleMessage and set or clear the client and load the model; GLFW keys and characters then
 * change that model, and a change goes out as a message carrying the client's id. Input is dropped
 * while there is no client, so setClient has to come before typing has an effect. OnEnter and
 * SendEditingState read client_ without a check and rely on OnChar and OnKey having made it.
 */
#include "shell/text_input_channel.h"

#include <GLFW/glfw3.h>

#include "shell/json_method_handler.h"
#include "shell/unicode.h"

namespace rumo {

namespace {

// The modifier of the platform's editing shortcuts (select all, copy, cut, paste).
#if defined(__APPLE__)
constexpr int kShortcutModifier = GLFW_MOD_SUPER;
#else
constexpr int kShortcutModifier = GLFW_MOD_CONTROL;
#endif

// Calls the framework makes while a field has focus that need nothing of
// this shell: layout, style and autofill hints.
bool IsHintWithoutEffect(const std::string& method) {
  return method == "TextInput.setEditableSizeAndTransform" || method == "TextInput.setMarkedTextRect" ||
         method == "TextInput.setStyle" || method == "TextInput.setCaretRect" ||
         method == "TextInput.setSelectionRects" || method == "TextInput.requestAutofill" ||
         method == "TextInput.finishAutofillContext" || method == "TextInput.updateConfig";
}

// Reads {"inputType": {"name": ...}, "inputAction": ...} from a client's
// configuration; either may be absent.
bool IsMultiline(const Json& config) {
  auto type = config.find("inputType");
  if (type == config.end() || !type->is_object()) return false;
  auto name = type->find("name");
  return name != type->end() && name->is_string() && name->get<std::string>() == "TextInputType.multiline";
}

std::string InputAction(const Json& config) {
  auto action = config.find("inputAction");
  return action != config.end() && action->is_string() ? action->get<std::string>() : "";
}

}  // namespace

void TextInputChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  ServeJsonMethodCall(kName, message, respond, [this](const JsonMethodCall& call) { return HandleCall(call); });
}

Bytes TextInputChannel::HandleCall(const JsonMethodCall& call) {
  const Json& args = call.arguments;
  if (call.method == "TextInput.setClient") {
    // [client id, configuration]
    const Json& config = args.at(1);
    config.get_ref<const Json::object_t&>();  // throws when it is not an object
    // The new value is built before client_ is assigned, so an id that cannot be read as an
    // integer throws and leaves the earlier client and text in place.
    client_ = Client{args.at(0).get<int64_t>(), InputAction(config), IsMultiline(config)};
    // A new client starts empty, so the previous field's text is not sent back under the new id if
    // a key arrives before the framework's setEditingState.
    model_.SetEditingState("", 0, 0);
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.clearClient") {
    // The model keeps its text here; OnChar and OnKey return early without a client, and the next
    // setClient empties it.
    client_.reset();
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.setEditingState") {
    // A missing text throws, while missing offsets become -1, which the model turns into a cursor
    // at the end: "abc" without offsets gives 3, 3. The state is not echoed, as the framework
    // already holds it.
    model_.SetEditingState(args.at("text").get<std::string>(), args.value("selectionBase", int64_t{-1}),
                           args.value("selectionExtent", int64_t{-1}));
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.show" || call.method == "TextInput.hide" || IsHintWithoutEffect(call.method)) {
    return EncodeJsonSuccessEnvelope();
  }
  return NotImplemented(kName, call);
}

void TextInputChannel::OnChar(char32_t code_point) {
  if (!client_) return;
  std::string text;
  AppendUtf8(text, code_point);
  if (model_.InsertText(text)) SendEditingState();
}

void TextInputChannel::OnKey(int key, int /*scancode*/, int action, int mods) {
  if (!client_ || (action != GLFW_PRESS && action != GLFW_REPEAT)) return;
  // With the shortcut modifier held, a key never reaches the editing switch below: Left or
  // Backspace then ends in OnShortcut's default case and does nothing.
  if (mods & kShortcutModifier) {
    OnShortcut(key);
    return;
  }
  bool extend = mods & GLFW_MOD_SHIFT;
  bool changed = false;
  switch (key) {
    case GLFW_KEY_BACKSPACE: changed = model_.Backspace(); break;
    case GLFW_KEY_DELETE: changed = model_.Delete(); break;
    case GLFW_KEY_LEFT: changed = model_.MoveLeft(extend); break;
    case GLFW_KEY_RIGHT: changed = model_.MoveRight(extend); break;
    case GLFW_KEY_HOME: changed = model_.MoveToLineStart(extend); break;
    case GLFW_KEY_END: changed = model_.MoveToLineEnd(extend); break;
    case GLFW_KEY_ENTER:
    // Returns at once because OnEnter sends its own message, whichever kind it is.
    case GLFW_KEY_KP_ENTER: OnEnter(); return;
    default: return;
  }
  if (changed) SendEditingState();
}

void TextInputChannel::OnShortcut(int key) {
  bool changed = false;
  switch (key) {
    case GLFW_KEY_A: changed = model_.SelectAll(); break;
    case GLFW_KEY_C:
    case GLFW_KEY_X: {
      // An empty selection leaves the clipboard as it is.
      std::string selected = model_.SelectedText();
      if (selected.empty()) return;
      window_.SetClipboardText(selected);
      // Only a cut changes the model; after a copy `changed` stays false and no state is sent.
      if (key == GLFW_KEY_X) changed = model_.DeleteSelection();
      break;
    }
    case GLFW_KEY_V:
      // Clipboard text that is present but empty still replaces the selection, so it deletes it.
      if (auto text = window_.ClipboardText()) changed = model_.InsertText(*text);
      break;
    default: return;
  }
  if (changed) SendEditingState();
}

void TextInputChannel::OnEnter() {
  if (client_->multiline) {
    if (model_.InsertText("\n")) SendEditingState();
    return;
  }
  // The model is left alone: a single-line field gets no line break, only the action named in its
  // configuration, or "" when none was given.
  messenger_.Send(kName, EncodeJsonMethodCall("TextInputClient.performAction", Json::array({client_->id,
                                                                                             client_->input_action})));
}

void TextInputChannel::SendEditingState() {
  Json state = Json::object();
  state["text"] = model_.Text();
  state["selectionBase"] = model_.selection_base();
  state["selectionExtent"] = model_.selection_extent();
  state["selectionAffinity"] = "TextAffinity.downstream";
  state["selectionIsDirectional"] = false;
  // The model tracks no composing range, and -1 for both ends tells the framework there is none.
  state["composingBase"] = -1;
  state["composingExtent"] = -1;
  messenger_.Send(kName, EncodeJsonMethodCall("TextInputClient.updateEditingState", Json::array({client_->id, state})));
}

}  // namespace rumo
