// Messages on "flutter/accessibility" (standard message codec): the
// framework's announcements, {"type": "announce", "data": {"message": …}}.
#pragma once

#include <optional>
#include <string>

#include "shell/channels/standard_codec.h"

namespace rumo {

// The text to announce; nullopt for anything else (other types, or a
// message that does not decode).
std::optional<std::string> AnnouncementOf(ByteView message);

}  // namespace rumo
