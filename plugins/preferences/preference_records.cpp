#include "plugins/preferences/preference_records.h"

#include <optional>
#include <string>
#include <vector>

namespace rumo::preferences {

Status PutPreference(PreferencesStore& store, std::string_view key, const Value& value) {
  // The codec encodes every value a Value can hold, so there is no
  // "failed to encode value" case to report.
  const Bytes encoded = EncodeValue(value);
  if (Status put = store.Put(key, encoded); !put) return Error::Wrap("failed to put key/value into db", put.error());
  return Status::Ok();
}

Result<ValueMap> ReadPreferences(PreferencesStore& store, const KeyFilter& filter) {
  ValueMap preferences;
  std::optional<Error> failure;
  Status scanned = store.Scan(filter.prefix, [&](std::string_view key, ByteView bytes) {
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
  return preferences;
}

Status RemovePreference(PreferencesStore& store, std::string_view key) {
  if (Status deleted = store.Delete(key, /*sync=*/false); !deleted) {
    return Error::Wrap("failed to delete key/value from db", deleted.error());
  }
  return Status::Ok();
}

Status ClearPreferences(PreferencesStore& store, const KeyFilter& filter) {
  // The keys of one snapshot first (a scan's visitor may not write), then
  // one synchronous delete per key; records deleted before a failure stay
  // deleted.
  std::vector<std::string> keys;
  Status scanned = store.Scan(filter.prefix, [&](std::string_view key, ByteView) {
    if (filter.Allows(key)) keys.emplace_back(key);
    return true;
  });
  if (!scanned) return Error::Wrap("failed to iterate over key/values in db", scanned.error());
  for (const std::string& key : keys) {
    if (Status deleted = store.Delete(key, /*sync=*/true); !deleted) {
      return Error::Wrap("failed to delete key/value from db", deleted.error());
    }
  }
  return Status::Ok();
}

}  // namespace rumo::preferences
