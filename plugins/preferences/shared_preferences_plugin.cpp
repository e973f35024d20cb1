#include "plugins/preferences/shared_preferences_plugin.h"

namespace rumo::preferences {

Status SharedPreferencesPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/shared_preferences");
  return Status::Ok();
}

}  // namespace rumo::preferences
