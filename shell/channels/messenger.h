// What a plugin receives at initialization: the way to open its channel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/channels/method_channel.h"

namespace rumo {

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Opens `name` with the standard method codec. Calls on it are answered by
  // the handlers registered on the returned channel, each on a task of its own.
  virtual std::shared_ptr<MethodChannel> OpenChannel(std::string name) = 0;

  // Takes one message of a channel that is no method channel (a message
  // channel of the Flutter side, in a codec of its own) and returns the
  // reply's bytes; an empty reply is an empty byte list.
  using MessageHandler = std::function<Bytes(ByteView message)>;
  // Serves `name` with `handler`, which runs on a task of its own for each
  // message, as method calls do, and may throw nothing.
  virtual void OpenMessageChannel(std::string name, MessageHandler handler) = 0;
};

}  // namespace rumo
