// What the Flutter side sends the shell's own channels, followed by a fixed
// round of editing keys: a message on any of them, or the framework's answer
// to what the shell asks it (whether to exit, whether it handled a key).
// Every message gets exactly one reply, a JSON channel's reply is empty or a
// JSON envelope, every announcement is valid UTF-8, and every editing state
// sent back is JSON whose selection lies inside its text (counted in UTF-16
// code units). The shell serves no Pigeon channel of its own.
//
// Input: the first byte picks the target (its high bit: whether the text
// field is multiline); the rest is the message or the answer.
#include <optional>
#include <string_view>

#include "shell/base/unicode.h"
#include "shell/channels/json_codec.h"
#include "shell/framework/system_channels.h"
#include "shell/framework/test_keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

enum class Kind {
  kJsonMessage,      // a method call on a JSON channel
  kMessage,          // a message on a channel of the standard codec
  kExitAnswer,       // the answer to "System.requestAppExit"
  kKeyAnswer,        // the answer to each raw key message
};

struct Target {
  const char* channel;
  Kind kind;
};

// The first three keep the numbers the older seeds were written for.
constexpr Target kTargets[] = {
    {"flutter/platform", Kind::kJsonMessage},   {"flutter/textinput", Kind::kJsonMessage},
    {"flutter/navigation", Kind::kJsonMessage}, {"flutter/mousecursor", Kind::kMessage},
    {"flutter/keyboard", Kind::kMessage},       {"flutter/accessibility", Kind::kMessage},
    {"flutter/lifecycle", Kind::kMessage},      {"flutter/keyevent", Kind::kMessage},
    {"flutter/platform", Kind::kExitAnswer},    {"flutter/keyevent", Kind::kKeyAnswer},
};
constexpr size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

class FakeWindow : public rumo::WindowServices {
 public:
  std::optional<std::string> ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void SetTitle(const std::string&) override {}
  void RequestClose() override {}
  void SetCursor(rumo::SystemCursor) override {}
  std::optional<std::string> clipboard;
};

void CheckSent(const std::string& channel, const rumo::Bytes& message) {
  if (channel != "flutter/textinput") return;
  auto call = rumo::DecodeJsonMethodCall(message);
  FUZZ_CHECK(call.ok(), "the shell sent a text input message it cannot decode itself");
  if (call->method != "TextInput.updateEditingState") return;
  const rumo::Json& state = call->arguments.at(1);
  auto length = static_cast<int64_t>(rumo::Utf8ToUtf16(state.at("text").get<std::string>()).size());
  for (const char* key : {"selectionBase", "selectionExtent"}) {
    int64_t offset = state.at(key).get<int64_t>();
    FUZZ_CHECK(offset >= 0 && offset <= length, "%s %lld outside a text of %lld", key,
               static_cast<long long>(offset), static_cast<long long>(length));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Target& target = kTargets[(data[0] & 0x7F) % kTargetCount];
  bool multiline = data[0] & 0x80;
  const rumo::Bytes input(data + 1, data + size);

  rumo::TaskPool tasks;
  rumo::MainQueue main_queue;
  rumo::ChannelDispatcher dispatcher(tasks, main_queue, [](const std::string&, rumo::Bytes) { return rumo::Status::Ok(); });
  FakeWindow window;
  rumo::SystemMessenger messenger{
      [](const std::string& ch, const rumo::Bytes& m) {
        CheckSent(ch, m);
        return rumo::Status::Ok();
      },
      [&target, &input](const std::string& ch, const rumo::Bytes& m, rumo::SystemMessenger::ReplyHandler on_reply) {
        CheckSent(ch, m);
        bool answered_by_input = false;
        if (target.kind == Kind::kKeyAnswer && ch == "flutter/keyevent") answered_by_input = true;
        if (target.kind == Kind::kExitAnswer && ch == "flutter/platform") {
          auto call = rumo::DecodeJsonMethodCall(m);
          answered_by_input = call.ok() && call->method == "System.requestAppExit";
        }
        // Otherwise the framework leaves every key to the text field.
        on_reply(answered_by_input ? input : rumo::Bytes{});
        return rumo::Status::Ok();
      }};
  rumo::SystemChannels channels(messenger, window, "/route");
  channels.SetAnnouncer([](const std::string& text) {
    FUZZ_CHECK(rumo::ToValidUtf8(text) == text, "an announcement that is not UTF-8");
  });
  channels.Install(dispatcher);

  auto deliver = [&dispatcher](const char* ch, rumo::ByteView message, bool json) {
    int replies = 0;
    dispatcher.Dispatch(ch, rumo::Bytes(message.begin(), message.end()), [&replies, ch, json](rumo::Bytes reply) {
      ++replies;
      if (json && !reply.empty()) {
        FUZZ_CHECK(rumo::DecodeJsonEnvelope(reply).ok(), "a reply on %s that is no JSON envelope", ch);
      }
    });
    FUZZ_CHECK(replies == 1, "%d replies to one message on %s", replies, ch);
  };
  auto deliver_text = [&deliver](const char* ch, std::string_view text) {
    deliver(ch, rumo::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true);
  };
  std::string set_client = std::string(R"({"method":"TextInput.setClient","args":[1,{"inputType":{"name":")") +
                           (multiline ? "TextInputType.multiline" : "TextInputType.text") +
                           R"("},"inputAction":"TextInputAction.done"}]})";
  deliver_text("flutter/textinput", set_client);
  switch (target.kind) {
    case Kind::kJsonMessage:
    case Kind::kMessage:
      deliver(target.channel, input, target.kind == Kind::kJsonMessage);
      break;
    case Kind::kExitAnswer:
      deliver_text("flutter/platform", R"({"method":"System.initializationComplete","args":null})");
      deliver_text("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"cancelable"}})");
      break;
    case Kind::kKeyAnswer:
      break;
  }

  using namespace rumo::test_keys;
  const uint32_t shortcut = rumo::kModControl;
  const uint32_t shift = rumo::kModShift;
  const struct {
    rumo::TestKey key;
    uint32_t mods;
  } keys[] = {{kArrowLeft, shift}, {kBackspace, 0}, {kHome, shift},   {kC, shortcut}, {kArrowRight, 0}, {kDelete, 0},
              {kEnd, shift},       {kX, shortcut},  {kV, shortcut},   {kEnter, 0},    {kA, shortcut},   {kArrowLeft, 0}};
  for (const auto& k : keys) {
    channels.OnKey(rumo::MakeKey(k.key, rumo::KeyAction::kPress, k.mods));
    channels.OnChar(U'\U0001F600');
  }
  return 0;
}
