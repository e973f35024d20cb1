/*
 * Applies the cursor shape the Flutter side asks for: the call's "kind" string goes through
 * CursorForKind to the window, then a success envelope goes back. Undecodable messages and other
 * methods get empty bytes.
 */
#include "shell/mouse_cursor_channel.h"

#include "shell/logger.h"
#include "shell/system_cursor.h"

namespace rumo {

void MouseCursorChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  auto call = DecodeMethodCall(message);
  if (!call) {
    PrintLine(std::string("rumo: failed to decode a method call on channel '") + kName + "': " +
              call.error().message() + "; sending the empty reply");
    respond({});
    return;
  }
  if (call->method != "activateSystemCursor") {
    PrintLine("rumo: no method handler registered for method '" + call->method + "' on channel '" + kName + "'");
    respond({});
    return;
  }
  // A WrongKind thrown while the arguments are read becomes an error envelope, so the caller still
  // gets a reply.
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
