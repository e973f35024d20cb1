/*
 * Answers the framework's text input calls and turns keys, typed characters and input method
 * events into edits of one model. Each edit path copies the text first, changes the model and, if
 * something changed, sends the new state to the client, whole or as a delta. Without a client, set
 * by TextInput.setClient, keys, characters and input method events are ignored. The shown and
 * window focus flags govern when the input method gets the focus, and the stored transform and
 * rects where it is told the text lies.
 */
#include "shell/framework/text_input_channel.h"

#include <cmath>

#include "shell/base/unicode.h"
#include "shell/channels/json_method_handler.h"
#include "shell/framework/text_editing_delta.h"

namespace rumo {

namespace {

// The modifier of the platform's editing shortcuts (select all, copy, cut, paste).
#if defined(__APPLE__)
constexpr uint32_t kShortcutModifier = kModSuper;
#else
constexpr uint32_t kShortcutModifier = kModControl;
#endif

// Calls the framework makes while a field has focus that need nothing of
// this shell: layout, style and autofill hints.
bool IsHintWithoutEffect(const std::string& method) {
  return method == "TextInput.setStyle" || method == "TextInput.setSelectionRects" ||
         method == "TextInput.requestAutofill" || method == "TextInput.finishAutofillContext";
}

// Reads {"inputType": {"name": ...}, "inputAction": ...} from a client's
// configuration; either may be absent.
bool IsMultiline(const Json& config) {
  // Looking up a key in JSON that is not an object finds nothing, so a missing or malformed type
  // counts as single-line.
  auto type = config.find("inputType");
  if (type == config.end() || !type->is_object()) return false;
  auto name = type->find("name");
  return name != type->end() && name->is_string() && name->get<std::string>() == "TextInputType.multiline";
}

// A missing or malformed type gives false, so such a field still gets the input method.
bool TakesNoInput(const Json& config) {
  auto type = config.find("inputType");
  if (type == config.end() || !type->is_object()) return false;
  auto name = type->find("name");
  return name != type->end() && name->is_string() && name->get<std::string>() == "TextInputType.none";
}

// Anything but a boolean true leaves the client with whole editing states.
bool DeltaModel(const Json& config) {
  auto delta = config.find("enableDeltaModel");
  return delta != config.end() && delta->is_boolean() && delta->get<bool>();
}

// {"x", "y", "width", "height"}; none when a number is missing.
std::optional<Rect> RectOf(const Json& args) {
  Rect r;
  for (auto [name, field] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    *field = it->get<double>();
  }
  return r;
}

// None unless there are exactly 16 numbers; a single bad element rejects the whole matrix, so a
// partly filled one is never used.
std::optional<Transform> TransformOf(const Json& args) {
  auto it = args.find("transform");
  if (it == args.end() || !it->is_array() || it->size() != 16) return std::nullopt;
  Transform t;
  for (size_t i = 0; i < 16; ++i) {
    if (!(*it)[i].is_number()) return std::nullopt;
    t[i] = (*it)[i].get<double>();
  }
  return t;
}

// UTF-16 offset to code points, for the input method.
uint32_t CodePointsBefore(const std::u16string& text, int offset) {
  // The low half of a pair is skipped, while an unpaired half counts as one. In "a\U0001F600b",
  // offset 3 gives 2: the letter and the pair. An offset past the end counts the whole text.
  uint32_t count = 0;
  for (int i = 0; i < offset && i < static_cast<int>(text.size()); ++i) {
    if (!IsLowSurrogate(text[i]) || i == 0 || !IsHighSurrogate(text[i - 1])) ++count;
  }
  return count;
}

// Pairs the text change with the selection and composing range the model has now, so it must be
// built after the edit. A change of selection alone goes out with empty deltaText and the range
// -1, -1.
Json DeltaJson(const TextEditingDelta& delta, const TextInputModel& model) {
  Json d = Json::object();
  d["oldText"] = Utf16ToUtf8(delta.old_text);
  d["deltaText"] = Utf16ToUtf8(delta.text);
  d["deltaStart"] = delta.start;
  d["deltaEnd"] = delta.end;
  d["selectionBase"] = model.selection_base();
  d["selectionExtent"] = model.selection_extent();
  d["selectionAffinity"] = "TextAffinity.downstream";
  d["selectionIsDirectional"] = false;
  d["composingBase"] = model.composing_base();
  d["composingExtent"] = model.composing_extent();
  return d;
}

// Kept as the framework's own string, because OnEnter sends it back unchanged; empty when absent
// or not a string.
std::string InputAction(const Json& config) {
  auto action = config.find("inputAction");
  return action != config.end() && action->is_string() ? action->get<std::string>() : "";
}

}  // namespace

void TextInputChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  ServeJsonMethodCall(kName, message, respond, [this](const JsonMethodCall& call) { return HandleCall(call); });
}

// Returns the encoded reply. Required arguments are read with `at` and `get`, which throw when one
// is missing or has the wrong type; optional ones fall back to defaults.
Bytes TextInputChannel::HandleCall(const JsonMethodCall& call) {
  const Json& args = call.arguments;
  if (call.method == "TextInput.setClient") {
    // [client id, configuration]
    const Json& config = args.at(1);
    config.get_ref<const Json::object_t&>();  // throws when it is not an object
    // The new Client is complete before it is assigned, so an id of the wrong type throws with the
    // former client still in place.
    client_ = Client{args.at(0).get<int64_t>(), InputAction(config), IsMultiline(config), DeltaModel(config),
                     TakesNoInput(config)};
    // The previous field's text must not carry over; the new one is empty until setEditingState
    // arrives.
    model_.SetEditingState("", 0, 0);
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.updateConfig") {
    // Only the configuration changes: the client id, text and selection stay. Without a client the
    // call is still answered with success.
    if (client_ && args.is_object()) {
      client_->input_action = InputAction(args);
      client_->multiline = IsMultiline(args);
      client_->delta_model = DeltaModel(args);
      client_->takes_no_input = TakesNoInput(args);
    }
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.clearClient") {
    // A pending pre-edit stays in the text, as committed.
    if (client_ && model_.composing_base() >= 0) {
      // This has to happen before client_ is reset below, since SendEditingState reads the client
      // without checking it.
      std::u16string before = model_.Utf16Text();
      model_.EndComposing();
      SendEditingState(before);
    }
    if (input_method_ && shown_) {
      input_method_->Reset();
      input_method_->FocusOut();
    }
    shown_ = false;
    client_.reset();
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.setEditingState") {
    // Missing offsets become -1, which the model takes as the end of the text for the selection
    // and as no range for composing. The state is not sent back to the framework, which already
    // has it; only the input method hears of it.
    model_.SetEditingState(args.at("text").get<std::string>(), args.value("selectionBase", int64_t{-1}),
                           args.value("selectionExtent", int64_t{-1}), args.value("composingBase", int64_t{-1}),
                           args.value("composingExtent", int64_t{-1}));
    SendSurroundingText();
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.show") {
    // Showing a field that takes no input acts like hiding it. If the window lacks the focus, only
    // shown_ is set, and OnWindowFocus calls FocusIn later. The check of shown_ keeps a repeated
    // show from focusing twice.
    bool takes_input = client_ && !client_->takes_no_input;
    if (input_method_ && takes_input && !shown_ && window_focused_) input_method_->FocusIn();
    if (input_method_ && !takes_input && shown_) input_method_->FocusOut();
    // Must be set before SendCursorLocation, which does nothing while shown_ is false.
    shown_ = takes_input;
    SendSurroundingText();
    SendCursorLocation();
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.hide") {
    // The client and its text stay, so keys and characters still edit the field after this.
    if (input_method_ && shown_) input_method_->FocusOut();
    shown_ = false;
    return EncodeJsonSuccessEnvelope();
  }
  if (call.method == "TextInput.setEditableSizeAndTransform") {
    // A transform that is no matrix leaves none: the window is not placed
    // where nobody can say.
    transform_ = TransformOf(args);
    SendCursorLocation();
    return EncodeJsonSuccessEnvelope();
  }
  // An incomplete rect clears the stored one, and SendCursorLocation then falls back to the other
  // rect if it has one.
  if (call.method == "TextInput.setMarkedTextRect" || call.method == "TextInput.setCaretRect") {
    (call.method == "TextInput.setCaretRect" ? caret_rect_ : marked_rect_) = RectOf(args);
    SendCursorLocation();
    return EncodeJsonSuccessEnvelope();
  }
  // These get a success reply although nothing is done, so the framework does not see them as
  // unimplemented.
  if (IsHintWithoutEffect(call.method)) return EncodeJsonSuccessEnvelope();
  return NotImplemented(kName, call);
}

// The callbacks hold a plain pointer to this channel, so they must not be called after it is
// destroyed.
InputMethodEvents TextInputChannel::InputMethodEventsForField() {
  InputMethodEvents events;
  events.preedit = [this](std::string_view text, int cursor) { OnPreedit(text, cursor); };
  events.commit = [this](std::string_view text) { OnCommit(text); };
  events.delete_surrounding = [this](int offset, int count) { OnDeleteSurrounding(offset, count); };
  events.surrounding_wanted = [this] { SendSurroundingText(); };
  // Gone with the daemon: its pre-edit was never committed and goes too.
  events.lost = [this] { OnPreedit("", 0); };
  return events;
}

void TextInputChannel::OnWindowFocus(bool focused) {
  // Recorded even when no field is shown, because a later TextInput.show relies on it.
  window_focused_ = focused;
  if (!input_method_ || !shown_) return;
  if (focused) {
    input_method_->FocusIn();
    // SendCursorLocation drops updates while the window has no focus, so the current location has
    // to go out now.
    SendCursorLocation();
  } else {
    input_method_->FocusOut();
  }
}

// Shows, replaces or withdraws the input method's uncommitted text. An empty `text` withdraws it;
// `cursor` counts code points from the start of the pre-edit.
void TextInputChannel::OnPreedit(std::string_view text, int cursor) {
  if (!client_) return;
  std::u16string before = model_.Utf16Text();
  // Read before the edit drops the range: the client must learn that composing ended even if no
  // text changed.
  bool had_range = model_.composing_base() >= 0;
  if (text.empty()) {
    // The pre-edit is withdrawn: its text goes, composing ends.
    bool changed = model_.UpdateComposingText("", 0);
    // EndComposing stands on the left so that it runs in either case. Once the update has emptied
    // the range it returns false, so the earlier result is kept with the or.
    changed = model_.EndComposing() || changed;
    if (changed || had_range) SendEditingState(before);
    return;
  }
  // The input method counts code points; the model UTF-16 units.
  std::u16string preedit = Utf8ToUtf16(text);
  // Walks whole code points: for "a\U0001F600b" and cursor 2, units goes 1, then 3. A negative
  // cursor gives 0, and one past the end stops at the end.
  int units = 0;
  for (int i = 0; i < cursor && units < static_cast<int>(preedit.size()); ++i) {
    units += IsHighSurrogate(preedit[units]) && units + 1 < static_cast<int>(preedit.size()) ? 2 : 1;
  }
  // Only for the first pre-edit. Beginning again would empty the range at the selection, and the
  // old pre-edit would stay in the text beside the new one.
  if (!model_.Composing()) model_.BeginComposing();
  model_.UpdateComposingText(text, units);
  SendEditingState(before);
  // Composing can switch the reported rect from the caret to the marked text, so the location is
  // sent again.
  SendCursorLocation();
}

void TextInputChannel::OnCommit(std::string_view text) {
  if (!client_) return;
  std::u16string before = model_.Utf16Text();
  // A commit with no text, no pre-edit and no selection changes nothing, and then no message goes
  // out.
  if (model_.CommitText(text)) SendEditingState(before);
}

// Both numbers count code points, with `offset` relative to the selection's extent; the model
// converts them to UTF-16 units.
void TextInputChannel::OnDeleteSurrounding(int offset, int count) {
  if (!client_) return;
  std::u16string before = model_.Utf16Text();
  if (model_.DeleteSurrounding(offset, count)) SendEditingState(before);
}

void TextInputChannel::SendSurroundingText() {
  if (!input_method_ || !client_ || !input_method_->Connected()) return;
  const std::u16string& text = model_.Utf16Text();
  // The extent goes first, then the base, as code points rather than the model's UTF-16 offsets:
  // after "\U0001F600a" the caret is at 3 in the model and at 2 here.
  input_method_->SetSurroundingText(model_.Text(), CodePointsBefore(text, model_.selection_extent()),
                                    CodePointsBefore(text, model_.selection_base()));
}

// Needs a shown field with a client, a focused window, a transform and at least one rect;
// otherwise the input method keeps what it was last told.
void TextInputChannel::SendCursorLocation() {
  if (!input_method_ || !client_ || !shown_ || !window_focused_ || !transform_) return;
  // While composing, the marked text's rect is preferred, otherwise the caret's. The next line
  // falls back to the marked rect when the caret's is missing.
  const std::optional<Rect>& local = model_.composing_base() >= 0 && marked_rect_ ? marked_rect_ : caret_rect_;
  const std::optional<Rect>& rect = local ? local : marked_rect_;
  if (!rect) return;
  // Asked for on each call, so a window that moved or changed scale needs nothing more than a new
  // call.
  WindowServices::ContentPlacement placement = window_.Placement();
  if (auto screen = MapCandidateRect(*transform_, *rect, placement.pixel_ratio, placement.x, placement.y)) {
    input_method_->SetCursorLocation(*screen);
  }
}

// OnKey and OnShortcut call this after a change. OnChar does not, so a character typed beside a
// pre-edit leaves the composition running.
void TextInputChannel::ResetInputMethod() {
  if (input_method_ && shown_) input_method_->Reset();
}

void TextInputChannel::OnChar(char32_t code_point) {
  if (!client_) return;
  std::string text;
  AppendUtf8(text, code_point);
  std::u16string before = model_.Utf16Text();
  // With an input method, a pre-edit on screen is its own until it commits.
  bool beside_preedit = input_method_ && input_method_->Connected();
  // With pre-edit "ha" at 0..2, a typed "." gives "ha." and the range stays 0..2, so the next
  // pre-edit still replaces "ha". InsertText would drop the range.
  if (beside_preedit ? model_.TypeAfterPreedit(text) : model_.InsertText(text)) SendEditingState(before);
}

void TextInputChannel::OnKey(const KeyEvent& key) {
  if (!client_ || key.action == KeyAction::kRelease) return;
  // With the modifier held the key goes to OnShortcut alone, so an arrow or Backspace does not
  // edit the field then.
  if (key.modifiers & kShortcutModifier) {
    OnShortcut(key.physical);
    return;
  }
  bool extend = key.modifiers & kModShift;
  bool changed = false;
  // Moves need the text too: it equals the text afterwards, which makes the delta one of selection
  // only.
  std::u16string before = model_.Utf16Text();
  switch (key.logical) {
    case logical_keys::kBackspace: changed = model_.Backspace(); break;
    case logical_keys::kDelete: changed = model_.Delete(); break;
    case logical_keys::kArrowLeft: changed = model_.MoveLeft(extend); break;
    case logical_keys::kArrowRight: changed = model_.MoveRight(extend); break;
    case logical_keys::kHome: changed = model_.MoveToLineStart(extend); break;
    case logical_keys::kEnd: changed = model_.MoveToLineEnd(extend); break;
    // OnEnter sends its own message, so this returns before the common send and reset below.
    case logical_keys::kEnter:
    case logical_keys::kNumpadEnter: OnEnter(); return;
    default: return;
  }
  // A key with no effect, such as Backspace at the start of the text, neither sends a state nor
  // resets the input method.
  if (!changed) return;
  SendEditingState(before);
  ResetInputMethod();
}

void TextInputChannel::OnShortcut(uint64_t physical) {
  bool changed = false;
  std::u16string before = model_.Utf16Text();
  switch (physical) {
    case physical_keys::kKeyA: changed = model_.SelectAll(); break;
    case physical_keys::kKeyC:
    case physical_keys::kKeyX: {
      // An empty selection leaves the clipboard as it is.
      std::string selected = model_.SelectedText();
      if (selected.empty()) return;
      window_.SetClipboardText(selected);
      // Copying leaves `changed` false, so it ends below without a message; cutting goes on to
      // send the shortened text.
      if (physical == physical_keys::kKeyX) changed = model_.DeleteSelection();
      break;
    }
    case physical_keys::kKeyV:
      if (auto text = window_.ClipboardText()) changed = model_.InsertText(*text);
      break;
    default: return;
  }
  if (!changed) return;
  SendEditingState(before);
  ResetInputMethod();
}

// The caller must have checked that there is a client. In a single-line field the text stays as it
// is, and what the action does is left to the framework.
void TextInputChannel::OnEnter() {
  if (client_->multiline) {
    std::u16string before = model_.Utf16Text();
    if (model_.InsertText("\n")) SendEditingState(before);
    return;
  }
  messenger_.Send(kName, EncodeJsonMethodCall("TextInputClient.performAction", Json::array({client_->id,
                                                                                             client_->input_action})));
}

// Call this after the edit and only with a client set. `before` is the text from before the edit,
// and only the delta form uses it.
void TextInputChannel::SendEditingState(const std::u16string& before) {
  if (client_->delta_model) {
    // One delta covers the whole edit: replacing the selected "b" of "abc" with "x" gives the
    // range 1..2 and the text "x".
    Json deltas = Json::array({DeltaJson(DeltaBetween(before, model_.Utf16Text()), model_)});
    messenger_.Send(kName, EncodeJsonMethodCall("TextInputClient.updateEditingStateWithDeltas",
                                                Json::array({client_->id, Json{{"deltas", deltas}}})));
    return;
  }
  Json state = Json::object();
  state["text"] = model_.Text();
  state["selectionBase"] = model_.selection_base();
  state["selectionExtent"] = model_.selection_extent();
  state["selectionAffinity"] = "TextAffinity.downstream";
  state["selectionIsDirectional"] = false;
  state["composingBase"] = model_.composing_base();
  state["composingExtent"] = model_.composing_extent();
  messenger_.Send(kName, EncodeJsonMethodCall("TextInputClient.updateEditingState", Json::array({client_->id, state})));
}

}  // namespace rumo
