// Serves the Pigeon APIs that today's shared_preferences client calls on
// macOS: "dev.flutter.pigeon.shared_preferences_foundation.LegacyUserDefaultsApi.*"
// (the SharedPreferences API) and "….UserDefaultsApi.*" (the asynchronous
// one), over the store of "plugins.flutter.io/shared_preferences" with the
// same value encoding: a key set through any of them reads the same
// through the others. The asynchronous API's options may name a suite: a
// store of its own, which only calls naming that suite touch; a name that
// cannot be a store's directory is refused ("Argument Error").
//
// Handed to the preferences plugin, which starts it over its open store.
#pragma once

#include "plugins/preferences/shared_preferences_plugin.h"
#include "plugins/preferences/store_channels.h"

namespace rumo::preferences {

class UserDefaultsApis : public StoreChannels {
 public:
  Status Serve(Messenger& messenger, SharedPreferencesPlugin& owner) override;
};

}  // namespace rumo::preferences
