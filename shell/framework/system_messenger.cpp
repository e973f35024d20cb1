/*
 * Wraps the two send functions so that a failed status becomes a printed line naming the channel,
 * and callers need not handle a Status.
 */
#include "shell/framework/system_messenger.h"

#include "shell/base/logger.h"

namespace rumo {

void SystemMessenger::Send(const std::string& channel, const Bytes& message) const {
  if (Status s = send(channel, message); !s.ok()) {
    PrintLine("rumo: failed to send a message on channel '" + channel + "': " + s.error().message());
  }
}

bool SystemMessenger::SendWithReply(const std::string& channel, const Bytes& message, ReplyHandler on_reply) const {
  // The handler is moved away here, so it cannot be used after this call.
  if (Status s = send_with_reply(channel, message, std::move(on_reply)); !s.ok()) {
    PrintLine("rumo: failed to send a message on channel '" + channel + "': " + s.error().message());
    return false;
  }
  return true;
}

}  // namespace rumo
