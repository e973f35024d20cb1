/*
 * Decodes a standard method call and passes it on only if it names the one expected method;
 * otherwise it logs the reason and returns nullopt.
 */
#include "shell/channels/one_method_call.h"

#include <string>

#include "shell/base/logger.h"

namespace rumo {

std::optional<MethodCall> DecodeCallOf(std::string_view channel, std::string_view method, ByteView message) {
  auto call = DecodeMethodCall(message);
  if (!call) {
    PrintLine("rumo: failed to decode a method call on channel '" + std::string(channel) + "': " +
              call.error().message() + "; sending the empty reply");
    return std::nullopt;
  }
  // The comparison is exact; the arguments are left for the caller to check.
  if (call->method != method) {
    PrintLine("rumo: no method handler registered for method '" + call->method + "' on channel '" +
              std::string(channel) + "'");
    return std::nullopt;
  }
  return std::move(*call);
}

}  // namespace rumo
