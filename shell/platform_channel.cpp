#include "shell/platform_channel.h"

#include "shell/json_method_handler.h"

namespace rumo {

namespace {

// A text argument that may be absent or null (read as empty). Arguments
// that are not an object, or a value of another kind, throw the JSON
// library's type error, which the caller answers with an error reply.
std::string OptionalText(const Json& args, const char* key) {
  const auto& object = args.get_ref<const Json::object_t&>();
  auto it = object.find(key);
  if (it == object.end() || it->second.is_null()) return "";
  return it->second.get<std::string>();
}

}  // namespace

void PlatformChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  ServeJsonMethodCall(kName, message, respond, [this](const JsonMethodCall& call) -> Bytes {
    const Json& args = call.arguments;
    if (call.method == "Clipboard.getData") {
      auto text = window_.ClipboardText();
      if (!text) return EncodeJsonSuccessEnvelope(nullptr);
      return EncodeJsonSuccessEnvelope(Json{{"text", *text}});
    }
    if (call.method == "Clipboard.hasStrings") {
      // What decides whether a text field offers Paste.
      auto text = window_.ClipboardText();
      return EncodeJsonSuccessEnvelope(Json{{"value", text.has_value() && !text->empty()}});
    }
    if (call.method == "Clipboard.setData") {
      window_.SetClipboardText(OptionalText(args, "text"));
      return EncodeJsonSuccessEnvelope();
    }
    if (call.method == "SystemNavigator.pop") {
      // The application asks to end, as the window's close button would.
      window_.RequestClose();
      return EncodeJsonSuccessEnvelope();
    }
    if (call.method == "SystemChrome.setApplicationSwitcherDescription") {
      window_.SetTitle(OptionalText(args, "label"));
      navigation_.PushInitialRoute();
      return EncodeJsonSuccessEnvelope();
    }
    return EncodeJsonSuccessEnvelope();
  });
}

}  // namespace rumo
