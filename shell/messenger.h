// What a plugin receives at initialization: the way to open its channel.
#pragma once

#include <memory>
#include <string>

#include "shell/method_channel.h"

namespace rumo {

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Opens `name` with the standard method codec. Calls on it are answered by
  // the handlers registered on the returned channel, each on a task of its own.
  virtual std::shared_ptr<MethodChannel> OpenChannel(std::string name) = 0;
};

}  // namespace rumo
