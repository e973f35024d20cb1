// Serves the channel "plugins.flutter.io/shared_preferences": the Flutter
// application's typed preferences, kept in a LevelDB store under
// $HOME/Library/Application Support/<vendor>/<application>/shared_preferences.leveldb.
//
// Keys and values are opaque here: a record's key is the preference key's
// bytes exactly as sent, its value the standard-codec encoding of the
// preference value alone, and "getAll" decodes and returns every record.
#pragma once

#include <memory>
#include <string>

#include "plugins/preferences/key_filter.h"
#include "plugins/preferences/preferences_store.h"
#include "shell/plugin.h"

namespace rumo::preferences {

class SharedPreferencesPlugin : public Plugin {
 public:
  SharedPreferencesPlugin(std::string vendor_name, std::string application_name);
  // Closes the store. The host keeps the plugin for the life of the process,
  // so this runs only in tests; the plugin must outlive calls on its channel.
  ~SharedPreferencesPlugin() override;

  std::string TypeName() const override { return "SharedPreferencesPlugin"; }
  // Checks the identity and HOME, opens the store (once) and registers the
  // handlers.
  Status InitPlugin(Messenger& messenger) override;

  // The open store, for the other channels over the same preferences; null
  // until InitPlugin has opened it.
  PreferencesStore* store() const { return store_.get(); }

 private:
  MethodResult Set(const Value& arguments);
  MethodResult GetAll(const KeyFilter& filter) const;
  MethodResult Remove(const Value& arguments);
  MethodResult Clear(const KeyFilter& filter);

  const std::string vendor_name_;
  const std::string application_name_;
  std::unique_ptr<PreferencesStore> store_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::preferences
