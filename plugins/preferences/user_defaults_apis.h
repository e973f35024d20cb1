// Serves the Pigeon APIs that today's shared_preferences client calls on
// macOS: "dev.flutter.pigeon.shared_preferences_foundation.LegacyUserDefaultsApi.*"
// (the SharedPreferences API) and "….UserDefaultsApi.*" (the asynchronous
// one), over the store of "plugins.flutter.io/shared_preferences" with the
// same value encoding: a key set through any of them reads the same
// through the others. The asynchronous API's options may name a suite: a
// store of its own, which only calls naming that suite touch; a name that
// cannot be a store's directory is refused ("Argument Error").
#pragma once

#include <memory>
#include <string>

#include "plugins/preferences/shared_preferences_plugin.h"
#include "shell/channels/pigeon_api.h"
#include "shell/channels/plugin.h"

namespace rumo::preferences {

class UserDefaultsApis : public Plugin {
 public:
  // `owner` opens the store; it must be initialized before this plugin.
  explicit UserDefaultsApis(std::shared_ptr<SharedPreferencesPlugin> owner) : owner_(std::move(owner)) {}

  std::string TypeName() const override { return "UserDefaultsApis"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<SharedPreferencesPlugin> owner_;
};

}  // namespace rumo::preferences
