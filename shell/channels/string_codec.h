// The string codec: a message is its text's UTF-8 bytes, nothing more.
#pragma once

#include <string>
#include <string_view>

#include "shell/channels/standard_codec.h"

namespace rumo {

inline Bytes EncodeStringMessage(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string DecodeStringMessage(ByteView message) { return std::string(message.begin(), message.end()); }

}  // namespace rumo
