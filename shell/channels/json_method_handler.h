// Serving a JSON method call on one of the shell's own channels, through the
// same serving path as every channel: every call gets exactly one reply.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/channels/json_codec.h"
#include "shell/channels/serve_call.h"

namespace rumo {

// Returns the reply bytes: a success or error envelope, or the empty reply
// for a method that is not implemented here.
using JsonMethodHandler = std::function<Bytes(const JsonMethodCall& call)>;

// Decodes `message` and answers it through `respond`. Bytes that are not a
// JSON method call get the empty reply and a diagnostic line. A fault in the
// handler (arguments of another shape than it expects throw the JSON
// library's exceptions) gets the error reply "error" with the fault's text,
// and is logged as on every channel.
void ServeJsonMethodCall(const std::string& channel, ByteView message, const Responder& respond,
                         const JsonMethodHandler& handle);

// The same for a handler that may answer later: it returns nullopt after it
// has kept `respond` (the one it is given, which passes on one reply only)
// to call once, when the answer is known.
using DeferrableJsonMethodHandler =
    std::function<std::optional<Bytes>(const JsonMethodCall& call, const Responder& respond)>;
void ServeDeferrableJsonMethodCall(const std::string& channel, ByteView message, const Responder& respond,
                                   const DeferrableJsonMethodHandler& handle);

// The empty reply for `call`, with the diagnostic line that goes with it.
Bytes NotImplemented(const std::string& channel, const JsonMethodCall& call);

}  // namespace rumo
