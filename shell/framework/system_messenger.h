// How the system channels send to the Flutter side: with no reply wanted, or
// with a callback that receives the reply on the main thread.
#pragma once

#include <functional>
#include <string>

#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"

namespace rumo {

struct SystemMessenger {
  using ReplyHandler = std::function<void(Bytes reply)>;

  std::function<Status(const std::string& channel, const Bytes& message)> send;
  std::function<Status(const std::string& channel, const Bytes& message, ReplyHandler on_reply)> send_with_reply;

  // Both write a diagnostic line when the message cannot be sent; then
  // `on_reply` is never called, and SendWithReply returns false.
  void Send(const std::string& channel, const Bytes& message) const;
  bool SendWithReply(const std::string& channel, const Bytes& message, ReplyHandler on_reply) const;
};

}  // namespace rumo
