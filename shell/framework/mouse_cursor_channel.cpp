/*
 * Serves the Flutter side's requests for a pointer shape by setting the window's cursor.
 */
#include "shell/framework/mouse_cursor_channel.h"

#include "shell/channels/serve_call.h"
#include "shell/framework/system_cursor.h"

namespace rumo {

void MouseCursorChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  // The call is served while this argument is evaluated, so the cursor is set before `respond`
  // runs.
  respond(AnswerMethodCall(kName, message, [this](const MethodCall& call) -> std::optional<Result<Value>> {
    if (call.method != "activateSystemCursor") return std::nullopt;
    window_.SetCursor(CursorForKind(RequiredArg(call.arguments.AsMap(), "kind").AsString()));
    return Value();
  }));
}

}  // namespace rumo
