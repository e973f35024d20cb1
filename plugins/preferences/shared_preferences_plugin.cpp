#include "plugins/preferences/shared_preferences_plugin.h"

#include <optional>
#include <string>
#include <vector>

#include "plugins/preferences/store_location.h"

namespace rumo::preferences {

SharedPreferencesPlugin::SharedPreferencesPlugin(std::string vendor_name, std::string application_name)
    : vendor_name_(std::move(vendor_name)), application_name_(std::move(application_name)) {}

SharedPreferencesPlugin::~SharedPreferencesPlugin() = default;

Status SharedPreferencesPlugin::InitPlugin(Messenger& messenger) {
  if (vendor_name_.empty()) return Error("SharedPreferencesPlugin.VendorName must be set");
  if (application_name_.empty()) return Error("SharedPreferencesPlugin.ApplicationName must be set");
  auto config_dir = UserConfigDir();
  if (!config_dir) return config_dir.error();

  constexpr std::string_view kOpenFailed = "failed to open leveldb for shared_preferences";
  const std::string path = StorePath(*config_dir, vendor_name_, application_name_);
  // LevelDB creates the store directory itself, but not its parents.
  if (Status made = MakeDirectories(CleanPath(path + "/.."), 0755); !made) {
    return Error::Wrap(kOpenFailed, made.error());
  }
  auto store = PreferencesStore::Open(path);
  if (!store) return Error::Wrap(kOpenFailed, store.error());
  store_ = std::move(*store);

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
  return Status::Ok();
}

MethodResult SharedPreferencesPlugin::Set(const Value& arguments) {
  const std::string& key = RequiredString(arguments, "key");
  const Value* value = arguments.AsMap().Find("value");
  // The codec encodes every value a Value can hold, so there is no
  // "failed to encode value" case to report.
  const Bytes encoded = EncodeValue(value != nullptr ? *value : Value());
  if (Status put = store_->Put(key, encoded); !put) {
    return Error::Wrap("failed to put key/value into db", put.error());
  }
  return Value(true);
}

MethodResult SharedPreferencesPlugin::GetAll(const KeyFilter& filter) const {
  ValueMap preferences;
  std::optional<Error> failure;
  Status scanned = store_->Scan(filter.prefix, [&](std::string_view key, ByteView bytes) {
    if (!filter.Allows(key)) return true;
    auto value = DecodeValue(bytes);
    if (!value) {
      failure = Error::Wrap("failed to get value from db",
                            Error::Wrap("failed to decode data to message", value.error()));
      return false;
    }
    preferences.Append(Value(key), std::move(*value));
    return true;
  });
  if (failure) return *failure;
  if (!scanned) return Error::Wrap("failed to iterate over key/values in db", scanned.error());
  return Value(std::move(preferences));
}

MethodResult SharedPreferencesPlugin::Remove(const Value& arguments) {
  const std::string& key = RequiredString(arguments, "key");
  // Not synchronous: a remove may be lost in a crash, and "commit" does not
  // change that.
  if (Status deleted = store_->Delete(key, /*sync=*/false); !deleted) {
    return Error::Wrap("failed to delete key/value from db", deleted.error());
  }
  return Value(true);
}

MethodResult SharedPreferencesPlugin::Clear(const KeyFilter& filter) {
  // The keys of one snapshot first (a scan's visitor may not write), then
  // one synchronous delete per key; records deleted before a failure stay
  // deleted.
  std::vector<std::string> keys;
  Status scanned = store_->Scan(filter.prefix, [&](std::string_view key, ByteView) {
    if (filter.Allows(key)) keys.emplace_back(key);
    return true;
  });
  if (!scanned) return Error::Wrap("failed to iterate over key/values in db", scanned.error());
  for (const std::string& key : keys) {
    if (Status deleted = store_->Delete(key, /*sync=*/true); !deleted) {
      return Error::Wrap("failed to delete key/value from db", deleted.error());
    }
  }
  return Value(true);
}

}  // namespace rumo::preferences
