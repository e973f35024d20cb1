#include "shell/framework/platform_channel.h"

#include "shell/channels/json_method_handler.h"

namespace rumo {

namespace {

constexpr const char* kExit = "exit";
constexpr const char* kCancel = "cancel";

// A text argument that may be absent or null (read as empty). Arguments
// that are not an object, or a value of another kind, throw the JSON
// library's type error, which the caller answers with an error reply.
std::string OptionalText(const Json& args, const char* key) {
  const auto& object = args.get_ref<const Json::object_t&>();
  auto it = object.find(key);
  if (it == object.end() || it->second.is_null()) return "";
  return it->second.get<std::string>();
}

Bytes ExitAnswer(const std::string& response) { return EncodeJsonSuccessEnvelope(Json{{"response", response}}); }

}  // namespace

std::string PlatformChannel::ExitResponse(ByteView reply) {
  auto envelope = DecodeJsonEnvelope(reply);
  if (envelope && envelope->success && envelope->result.is_object()) {
    auto it = envelope->result.find("response");
    if (it != envelope->result.end() && it->is_string() && it->get<std::string>() == kCancel) return kCancel;
  }
  return kExit;
}

void PlatformChannel::RequestAppExit(ExitWaiter waiter) {
  exit_waiters_.push_back(std::move(waiter));
  if (exit_waiters_.size() > 1) return;  // the request in flight answers this one too
  uint64_t id = ++exit_request_;
  auto answer = [this, id](const std::string& response) {
    // A required exit overtook this request and answered everyone already.
    if (id != exit_request_) return;
    std::vector<ExitWaiter> waiters = std::move(exit_waiters_);
    exit_waiters_.clear();
    for (auto& w : waiters) w(response);
  };
  Bytes request = EncodeJsonMethodCall("System.requestAppExit", Json{{"type", "cancelable"}});
  bool sent = messenger_.SendWithReply(kName, request, [answer](Bytes reply) { answer(ExitResponse(reply)); });
  if (!sent) answer(kExit);
}

bool PlatformChannel::OnCloseRequested() {
  if (!initialization_complete_) return true;
  RequestAppExit([this](const std::string& response) {
    if (response == kExit) window_.RequestClose();
  });
  return false;
}

std::optional<Bytes> PlatformChannel::ExitApplication(const Json& args, const std::function<void(Bytes)>& respond) {
  std::string type = OptionalText(args, "type");
  if (type != "required" && type != "cancelable") {
    return EncodeJsonErrorEnvelope("Bad Arguments", "type must be \"required\" or \"cancelable\"");
  }
  if (type == "required") {
    // The application must end, whatever the framework is still thinking
    // over: answered first, while the engine still runs to take the
    // answer; whoever waits for a cancelable request's answer gets "exit"
    // as well, and the framework's late answer changes nothing.
    ++exit_request_;
    respond(ExitAnswer(kExit));
    std::vector<ExitWaiter> waiters = std::move(exit_waiters_);
    exit_waiters_.clear();
    for (auto& w : waiters) w(kExit);
    window_.RequestClose();
    return std::nullopt;
  }
  if (exit_application_pending_) return EncodeJsonErrorEnvelope("In Progress", "Request already in progress");
  if (!initialization_complete_) {
    respond(ExitAnswer(kExit));
    window_.RequestClose();
    return std::nullopt;
  }
  exit_application_pending_ = true;
  RequestAppExit([this, respond](const std::string& response) {
    exit_application_pending_ = false;
    respond(ExitAnswer(response));
    if (response == kExit) window_.RequestClose();
  });
  return std::nullopt;
}

void PlatformChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  auto handle = [this](const JsonMethodCall& call, const Responder& respond) -> std::optional<Bytes> {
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
    if (call.method == "System.initializationComplete") {
      // From now on the framework is asked before the window closes.
      initialization_complete_ = true;
      return EncodeJsonSuccessEnvelope();
    }
    if (call.method == "System.exitApplication") return ExitApplication(args, respond);
    if (call.method == "SystemChrome.setApplicationSwitcherDescription") {
      window_.SetTitle(OptionalText(args, "label"));
      navigation_.PushInitialRoute();
      return EncodeJsonSuccessEnvelope();
    }
    return EncodeJsonSuccessEnvelope();
  };
  ServeDeferrableJsonMethodCall(kName, message, respond, handle);
}

}  // namespace rumo
