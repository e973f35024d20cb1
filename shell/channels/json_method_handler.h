// Serving a JSON method call on one of the shell's own channels, with the
// same contract as the plugin channels: every call gets exactly one reply.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/channels/json_codec.h"

namespace rumo {

// Returns the reply bytes: a success or error envelope, or the empty reply
// for a method that is not implemented here.
using JsonMethodHandler = std::function<Bytes(const JsonMethodCall& call)>;

// Decodes `message` and answers it through `respond`. Bytes that are not a
// JSON method call get the empty reply and a diagnostic line. Arguments of
// another shape than the handler expects (the JSON library's exceptions) get
// the error reply "error" with the fault's text, and a diagnostic line.
void ServeJsonMethodCall(const std::string& channel, ByteView message, const std::function<void(Bytes)>& respond,
                         const JsonMethodHandler& handle);

// The same for a handler that may answer later: it returns nullopt after it
// has kept `respond` to call once, when the answer is known.
using DeferrableJsonMethodHandler = std::function<std::optional<Bytes>(const JsonMethodCall& call)>;
void ServeDeferrableJsonMethodCall(const std::string& channel, ByteView message,
                                   const std::function<void(Bytes)>& respond,
                                   const DeferrableJsonMethodHandler& handle);

// The empty reply for `call`, with the diagnostic line that goes with it.
Bytes NotImplemented(const std::string& channel, const JsonMethodCall& call);

}  // namespace rumo
