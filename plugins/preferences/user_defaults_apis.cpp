/*
 * Registers the handlers of two message APIs that read and write preference stores. Arguments
 * arrive as a positional list; a handler takes them apart, checks the value if it writes, calls
 * the record functions and turns their errors into replies. The legacy handlers capture the
 * owner's default store once, when Serve runs, while the asynchronous ones keep a reference to the
 * owner and choose a store per call through StoreFor. Both the store and the owner must therefore
 * outlive the registered handlers, and the default store must be open before Serve is called.
 */
#include "plugins/preferences/user_defaults_apis.h"

#include <algorithm>
#include <limits>

#include "plugins/preferences/preference_records.h"
#include "shell/channels/pigeon_api.h"

namespace rumo::preferences {

namespace {

// SharedPreferencesPigeonOptions, the asynchronous API's one class.
constexpr uint8_t kOptionsType = 129;

// The generated client sends every integer as 64 bits; stored the way the
// legacy channel's client sends them (32 bits when they fit), a record is
// the same bytes whichever channel wrote it.
Value Stored(const Value& value) {
  if (value.is(ValueKind::kInt64)) {
    int64_t n = value.AsInt64();
    // Both ends are included: 2147483647 is stored as 32 bits, 2147483648 stays at 64. Values of
    // other kinds pass through unchanged.
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
      return Value(static_cast<int32_t>(n));
    }
  }
  return value;
}

// A value the clients can store: a bool, an integer, a double, a string or
// a list of strings.
Status CheckStorable(const Value& value) {
  // Null falls to the default case and is refused. An empty list passes, as it has no item that
  // could be of the wrong kind.
  switch (value.kind()) {
    case ValueKind::kBool:
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kDouble:
    case ValueKind::kString: return Status::Ok();
    case ValueKind::kList:
      for (const Value& item : value.AsList()) {
        if (!item.is(ValueKind::kString)) return Error("value: a list of other items than strings");
      }
      return Status::Ok();
    default: return Error("value: cannot store a " + std::string(KindName(value.kind())));
  }
}

KeyFilter Filter(std::string prefix, const Value& allow_list) {
  KeyFilter filter;
  filter.prefix = std::move(prefix);
  // Null leaves the allow list unset, meaning no restriction by name. An empty list is still
  // assigned, so "no list" and "a list without keys" reach the record functions as different
  // filters.
  if (!allow_list.is_null()) {
    std::vector<std::string> keys;
    for (const Value& key : allow_list.AsList()) keys.push_back(key.AsString());
    std::sort(keys.begin(), keys.end());
    filter.allow_list = std::move(keys);
  }
  return filter;
}

// The native side's code for arguments it refuses.
constexpr std::string_view kArgumentError = "Argument Error";

// The store the options name: the application's own without a suite, else
// the suite's own store.
Result<PreferencesStore*> StoreFor(SharedPreferencesPlugin& owner, const Value& options) {
  // The suite is the first field of the options. The pointer returned stays the owner's; callers
  // must not delete it. A failure from SuiteStore gets the argument error code, whatever its
  // message.
  const Value& suite = Element(options.AsList(), 0);
  if (suite.is_null()) return owner.store();
  auto store = owner.SuiteStore(suite.AsString());
  if (!store) return store.error().WithCode(std::string(kArgumentError));
  return store;
}

}  // namespace

Status UserDefaultsApis::Serve(Messenger& messenger, SharedPreferencesPlugin& owner) {
  // Tested before the first handler is registered: the legacy handlers dereference this pointer
  // without a check, and a failure here leaves neither API half set up.
  PreferencesStore* store = owner.store();
  if (!store) return Error("the preferences store is not set up");

  PigeonApi legacy(messenger, "dev.flutter.pigeon.shared_preferences_foundation.LegacyUserDefaultsApi",
                   {kOptionsType});
  legacy.Handle("remove", [store](const ValueList& args) -> Result<Value> {
    if (Status removed = RemovePreference(*store, Element(args, 0).AsString()); !removed) return removed.error();
    return Value();
  });
  // Makes one handler per setter. The inner lambda copies the kind, because the parameter is gone
  // by the time a message arrives.
  auto set = [store](ValueKind kind) {
    return [store, kind](const ValueList& args) -> Result<Value> {
      const std::string& key = Element(args, 0).AsString();
      const Value& value = Element(args, 1);
      // setBool and setDouble are typed; setValue takes the other kinds.
      if (kind == ValueKind::kBool) value.AsBool();
      if (kind == ValueKind::kDouble) value.AsDouble();
      // Comes before the write, so a refused value leaves the stored record as it was.
      if (Status storable = CheckStorable(value); !storable) return storable.error();
      if (Status put = PutPreference(*store, key, Stored(value)); !put) return put.error();
      return Value();
    };
  };
  legacy.Handle("setBool", set(ValueKind::kBool));
  legacy.Handle("setDouble", set(ValueKind::kDouble));
  // kNull matches neither typed check above, so for setValue CheckStorable alone decides what is
  // accepted.
  legacy.Handle("setValue", set(ValueKind::kNull));
  legacy.Handle("getAll", [store](const ValueList& args) -> Result<Value> {
    auto preferences = ReadPreferences(*store, Filter(Element(args, 0).AsString(), Element(args, 1)));
    if (!preferences) return preferences.error();
    return Value(std::move(*preferences));
  });
  legacy.Handle("clear", [store](const ValueList& args) -> Result<Value> {
    Status cleared = ClearPreferences(*store, Filter(Element(args, 0).AsString(), Element(args, 1)));
    if (!cleared) return cleared.error();
    // Replies true, unlike the asynchronous "clear", which replies with an empty value.
    return Value(true);
  });

  // The asynchronous API: keys as the application names them, no prefix;
  // each call in the store its options name.
  PigeonApi async(messenger, "dev.flutter.pigeon.shared_preferences_foundation.UserDefaultsApi", {kOptionsType});
  async.Handle("set", [&owner](const ValueList& args) -> Result<Value> {
    const std::string& key = Element(args, 0).AsString();
    const Value& value = Element(args, 1);
    // The options come last in the argument list, so their index differs by method: 2 here, 1 in
    // the other asynchronous calls. The store is resolved before the value is checked, so a bad
    // suite is reported ahead of a bad value.
    auto store = StoreFor(owner, Element(args, 2));
    if (!store) return store.error();
    if (Status storable = CheckStorable(value); !storable) return storable.error();
    if (Status put = PutPreference(**store, key, Stored(value)); !put) return put.error();
    return Value();
  });
  async.Handle("clear", [&owner](const ValueList& args) -> Result<Value> {
    auto store = StoreFor(owner, Element(args, 1));
    if (!store) return store.error();
    if (Status cleared = ClearPreferences(**store, Filter("", Element(args, 0))); !cleared) return cleared.error();
    return Value();
  });
  async.Handle("getAll", [&owner](const ValueList& args) -> Result<Value> {
    auto store = StoreFor(owner, Element(args, 1));
    if (!store) return store.error();
    auto preferences = ReadPreferences(**store, Filter("", Element(args, 0)));
    if (!preferences) return preferences.error();
    return Value(std::move(*preferences));
  });
  async.Handle("getValue", [&owner](const ValueList& args) -> Result<Value> {
    const std::string& key = Element(args, 0).AsString();
    auto store = StoreFor(owner, Element(args, 1));
    if (!store) return store.error();
    // The prefix alone would also fit longer keys, as "ab" fits "abc"; the allow list of one
    // narrows the result to the exact key. A single entry needs no sorting, so Filter is not used.
    KeyFilter filter;
    filter.prefix = key;
    filter.allow_list = std::vector<std::string>{key};
    auto preferences = ReadPreferences(**store, filter);
    if (!preferences) return preferences.error();
    // Used as "first entry, if there is one": the body returns at once, and a key that is not
    // stored falls through to an empty value instead of an error.
    for (const auto& [name, value] : *preferences) return value;
    return Value();
  });
  async.Handle("getKeys", [&owner](const ValueList& args) -> Result<Value> {
    auto store = StoreFor(owner, Element(args, 1));
    if (!store) return store.error();
    auto preferences = ReadPreferences(**store, Filter("", Element(args, 0)));
    if (!preferences) return preferences.error();
    ValueList keys;
    // The values are read as well and then dropped; the keys follow the order of the map.
    for (const auto& [name, value] : *preferences) keys.push_back(name);
    return Value(std::move(keys));
  });
  return Status::Ok();
}

}  // namespace rumo::preferences
