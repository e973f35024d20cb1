// Channels served over the preferences plugin's stores. The plugin starts
// them itself, once its stores are set up, so none can start before them.
#pragma once

#include "shell/base/status.h"
#include "shell/channels/messenger.h"

namespace rumo::preferences {

class SharedPreferencesPlugin;

class StoreChannels {
 public:
  virtual ~StoreChannels() = default;
  // Opens the channels over `owner`'s stores. Runs once, on the main thread,
  // from the owner's InitPlugin after its own channel is open; `owner`
  // outlives every call.
  virtual Status Serve(Messenger& messenger, SharedPreferencesPlugin& owner) = 0;
};

}  // namespace rumo::preferences
