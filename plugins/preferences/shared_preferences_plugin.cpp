#include "plugins/preferences/shared_preferences_plugin.h"

#include "plugins/preferences/preference_records.h"
#include "plugins/preferences/store_location.h"
#include "shell/base/logger.h"

namespace rumo::preferences {

SharedPreferencesPlugin::SharedPreferencesPlugin(std::string vendor_name, std::string application_name,
                                                 std::vector<std::shared_ptr<StoreChannels>> over_stores)
    : vendor_name_(std::move(vendor_name)),
      application_name_(std::move(application_name)),
      over_stores_(std::move(over_stores)) {}

SharedPreferencesPlugin::~SharedPreferencesPlugin() = default;

Status SharedPreferencesPlugin::InitPlugin(Messenger& messenger) {
  if (vendor_name_.empty()) return Error("SharedPreferencesPlugin.VendorName must be set");
  if (application_name_.empty()) return Error("SharedPreferencesPlugin.ApplicationName must be set");
  auto config_dir = UserConfigDir();
  if (!config_dir) return config_dir.error();

  constexpr std::string_view kOpenFailed = "failed to open leveldb for shared_preferences";
  const std::string path = StorePath(*config_dir, vendor_name_, application_name_);
  auto store = PreferencesStore::Open(path);
  if (store) {
    store_ = std::move(*store);
  } else if (PreferencesStore::MayPass(store.error())) {
    // A full disk (or a failing one) may recover while the application
    // runs; a damaged store or a lock held elsewhere will not.
    RUMO_LOGF("%s: %s; its calls answer with errors until it can be opened", std::string(kOpenFailed).c_str(),
              store.error().message().c_str());
    store_ = PreferencesStore::OpenLater(path);
  } else {
    return Error::Wrap(kOpenFailed, store.error());
  }
  stores_dir_ = CleanPath(path + "/..");

  channel_ = messenger.OpenChannel("plugins.flutter.io/shared_preferences");
  // The five setters share one handler: a record keeps the value's own kind,
  // whatever the method name says.
  for (const char* method : {"setBool", "setDouble", "setInt", "setString", "setStringList"}) {
    channel_->Handle(method, [this](const Value& arguments) { return Set(arguments); });
  }
  channel_->Handle("commit", [](const Value&) -> MethodResult { return Value(true); });
  channel_->Handle("getAll", [this](const Value&) { return GetAll(KeyFilter::All()); });
  channel_->Handle("remove", [this](const Value& arguments) { return Remove(arguments); });
  channel_->Handle("clear", [this](const Value&) { return Clear(KeyFilter::All()); });
  // The filtered forms that current Flutter sides call instead of "getAll" and "clear".
  channel_->Handle("getAllWithParameters", [this](const Value& arguments) {
    return GetAll(KeyFilter::FromArguments(arguments));
  });
  channel_->Handle("clearWithParameters", [this](const Value& arguments) {
    return Clear(KeyFilter::FromArguments(arguments));
  });
  for (const auto& channels : over_stores_) {
    if (Status served = channels->Serve(messenger, *this); !served) return served;
  }
  return Status::Ok();
}

Result<PreferencesStore*> SharedPreferencesPlugin::SuiteStore(const std::string& suite) {
  auto name = SuiteDirectoryName(suite);
  if (!name) return name.error();
  MutexLock lock(suites_mutex_);
  if (store_ == nullptr) return Error("the preferences store is not set up");
  auto found = suites_.find(suite);
  if (found == suites_.end()) {
    // Opened by its first call, under the store's own lock: a slow or
    // failing open holds up no other suite.
    found = suites_.emplace(suite, PreferencesStore::OpenLater(JoinPath({stores_dir_, *name}))).first;
  }
  return found->second.get();
}

MethodResult SharedPreferencesPlugin::Set(const Value& arguments) {
  const std::string& key = RequiredString(arguments, "key");
  const Value* value = arguments.AsMap().Find("value");
  if (Status put = PutPreference(*store_, key, value != nullptr ? *value : Value()); !put) return put.error();
  return Value(true);
}

MethodResult SharedPreferencesPlugin::GetAll(const KeyFilter& filter) const {
  auto preferences = ReadPreferences(*store_, filter);
  if (!preferences) return preferences.error();
  return Value(std::move(*preferences));
}

MethodResult SharedPreferencesPlugin::Remove(const Value& arguments) {
  const std::string& key = RequiredString(arguments, "key");
  // "commit" does not make a remove synchronous either.
  if (Status removed = RemovePreference(*store_, key); !removed) return removed.error();
  return Value(true);
}

MethodResult SharedPreferencesPlugin::Clear(const KeyFilter& filter) {
  if (Status cleared = ClearPreferences(*store_, filter); !cleared) return cleared.error();
  return Value(true);
}

}  // namespace rumo::preferences
