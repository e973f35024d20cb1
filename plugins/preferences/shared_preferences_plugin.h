// Serves the channel "plugins.flutter.io/shared_preferences": the Flutter
// application's typed preferences, kept in a LevelDB store under
// $HOME/Library/Application Support/<vendor>/<application>/shared_preferences.leveldb.
//
// Keys and values are opaque here: a record's key is the preference key's
// bytes exactly as sent, its value the standard-codec encoding of the
// preference value alone, and "getAll" decodes and returns every record.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/preferences/key_filter.h"
#include "plugins/preferences/preferences_store.h"
#include "plugins/preferences/store_channels.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"
#include "shell/base/thread_annotations.h"
#include "shell/channels/plugin.h"

namespace rumo::preferences {

class SharedPreferencesPlugin : public Plugin {
 public:
  // `over_stores`: channels served over the same stores, which InitPlugin
  // starts in this order once the stores are set up.
  SharedPreferencesPlugin(std::string vendor_name, std::string application_name,
                          std::vector<std::shared_ptr<StoreChannels>> over_stores = {});
  // Closes the store. The host keeps the plugin for the life of the process,
  // so this runs only in tests; the plugin must outlive calls on its channel.
  ~SharedPreferencesPlugin() override;

  std::string TypeName() const override { return "SharedPreferencesPlugin"; }
  // Checks the identity and HOME, opens the store (once) and registers the
  // handlers, then starts the channels over its stores. A store that cannot
  // be opened for lack of space or an I/O error does not stop the start: it
  // is opened by a later call, and the calls before answer the open's error.
  // Any other failure to open does.
  Status InitPlugin(Messenger& messenger) override;

  // The store, for the other channels over the same preferences; null until
  // InitPlugin has succeeded (the store may not be open yet).
  PreferencesStore* store() const { return store_.get(); }

  // The store of the suite named `suite`: a store of its own in the directory
  // SuiteDirectoryName gives, beside the default store, opened by its first
  // call. Fails for a name that cannot name a directory, and before
  // InitPlugin has succeeded. Safe to call concurrently.
  Result<PreferencesStore*> SuiteStore(const std::string& suite) EXCLUDES(suites_mutex_);

 private:
  MethodResult Set(const Value& arguments);
  MethodResult GetAll(const KeyFilter& filter) const;
  MethodResult Remove(const Value& arguments);
  MethodResult Clear(const KeyFilter& filter);

  const std::string vendor_name_;
  const std::string application_name_;
  // The directory that holds the default store and the suites' stores.
  std::string stores_dir_;
  std::unique_ptr<PreferencesStore> store_;
  Mutex suites_mutex_;
  // Kept to the end once made: handlers hold on to the pointers.
  std::map<std::string, std::unique_ptr<PreferencesStore>, std::less<>> suites_ GUARDED_BY(suites_mutex_);
  std::shared_ptr<MethodChannel> channel_;
  const std::vector<std::shared_ptr<StoreChannels>> over_stores_;
};

}  // namespace rumo::preferences
