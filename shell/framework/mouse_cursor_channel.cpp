#include "shell/framework/mouse_cursor_channel.h"

#include "shell/base/logger.h"
#include "shell/channels/one_method_call.h"
#include "shell/framework/system_cursor.h"

namespace rumo {

void MouseCursorChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  auto call = DecodeCallOf(kName, "activateSystemCursor", message);
  if (!call) {
    respond({});
    return;
  }
  try {
    std::string kind = RequiredArg(call->arguments.AsMap(), "kind").AsString();
    window_.SetCursor(CursorForKind(kind));
    respond(EncodeSuccessEnvelope(Value()));
  } catch (const WrongKind& fault) {
    PrintLine("rumo: handler for method '" + call->method + "' on channel '" + kName + "' failed: " + fault.what());
    respond(EncodeErrorEnvelope("error", fault.what()));
  }
}

}  // namespace rumo
