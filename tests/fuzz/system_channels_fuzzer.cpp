// Messages from the Flutter side on the shell's JSON channels, followed by a
// fixed round of editing keys: every message gets exactly one reply, and
// every editing state sent back is JSON whose selection lies inside its text
// (counted in UTF-16 code units).
//
// Input: the first byte picks the channel (and whether the text field is
// multiline); the rest is the message.
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <optional>

#include "shell/json_codec.h"
#include "shell/system_channels.h"
#include "shell/unicode.h"

namespace {

class FakeWindow : public rumo::WindowServices {
 public:
  std::optional<std::string> ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void SetTitle(const std::string&) override {}
  void RequestClose() override {}
  char32_t KeyCharacter(int, int) override { return 0; }
  void SetCursor(rumo::SystemCursor) override {}
  std::optional<std::string> clipboard;
};

void CheckSent(const std::string& channel, const rumo::Bytes& message) {
  if (channel != "flutter/textinput") return;
  auto call = rumo::DecodeJsonMethodCall(message);
  if (!call) std::abort();
  if (call->method != "TextInputClient.updateEditingState") return;
  const rumo::Json& state = call->arguments.at(1);
  auto length = static_cast<int64_t>(rumo::Utf8ToUtf16(state.at("text").get<std::string>()).size());
  for (const char* key : {"selectionBase", "selectionExtent"}) {
    int64_t offset = state.at(key).get<int64_t>();
    if (offset < 0 || offset > length) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kChannels[] = {"flutter/platform", "flutter/textinput", "flutter/navigation"};
  const char* channel = kChannels[data[0] % 3];
  bool multiline = data[0] & 0x80;

  rumo::TaskPool tasks;
  rumo::MainQueue main_queue;
  rumo::ChannelDispatcher dispatcher(tasks, [](const std::string&, rumo::Bytes) { return rumo::Status::Ok(); });
  FakeWindow window;
  rumo::SystemMessenger messenger{
      [](const std::string& ch, const rumo::Bytes& m) {
        CheckSent(ch, m);
        return rumo::Status::Ok();
      },
      [](const std::string& ch, const rumo::Bytes& m, rumo::SystemMessenger::ReplyHandler on_reply) {
        CheckSent(ch, m);
        // The framework leaves every key to the text field.
        on_reply({});
        return rumo::Status::Ok();
      }};
  rumo::SystemChannels channels(messenger, window, "/route");
  channels.Install(dispatcher);

  auto deliver = [&dispatcher](const char* ch, rumo::ByteView message) {
    int replies = 0;
    dispatcher.Dispatch(ch, rumo::Bytes(message.begin(), message.end()), [&replies](rumo::Bytes) { ++replies; });
    if (replies != 1) std::abort();
  };
  std::string set_client = std::string(R"({"method":"TextInput.setClient","args":[1,{"inputType":{"name":")") +
                           (multiline ? "TextInputType.multiline" : "TextInputType.text") +
                           R"("},"inputAction":"TextInputAction.done"}]})";
  deliver("flutter/textinput", rumo::Bytes(set_client.begin(), set_client.end()));
  deliver(channel, rumo::ByteView(data + 1, size - 1));

  const int shortcut = GLFW_MOD_CONTROL;
  const struct {
    int key;
    int mods;
  } keys[] = {{GLFW_KEY_LEFT, GLFW_MOD_SHIFT}, {GLFW_KEY_BACKSPACE, 0}, {GLFW_KEY_HOME, GLFW_MOD_SHIFT},
              {GLFW_KEY_C, shortcut},        {GLFW_KEY_RIGHT, 0},     {GLFW_KEY_DELETE, 0},
              {GLFW_KEY_END, GLFW_MOD_SHIFT}, {GLFW_KEY_X, shortcut},  {GLFW_KEY_V, shortcut},
              {GLFW_KEY_ENTER, 0},           {GLFW_KEY_A, shortcut},  {GLFW_KEY_LEFT, 0}};
  for (const auto& k : keys) {
    channels.OnKey(k.key, 0, GLFW_PRESS, k.mods);
    channels.OnChar(U'\U0001F600');
  }
  return 0;
}
