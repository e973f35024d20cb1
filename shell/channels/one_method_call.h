// The opening of a channel that serves one method of the standard method
// codec: the message decoded and its method checked, with the same lines
// the dispatcher writes when either fails. The caller sends the empty reply
// for nullopt.
#pragma once

#include <optional>
#include <string_view>

#include "shell/channels/standard_codec.h"

namespace rumo {

std::optional<MethodCall> DecodeCallOf(std::string_view channel, std::string_view method, ByteView message);

}  // namespace rumo
