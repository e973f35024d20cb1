// What both preference channels do with the store: each record's value is
// the standard-codec encoding of the preference value alone, so a key
// written through one channel reads the same through the other.
#pragma once

#include <string_view>

#include "plugins/preferences/key_filter.h"
#include "plugins/preferences/preferences_store.h"
#include "shell/base/status.h"
#include "shell/channels/value.h"

namespace rumo::preferences {

// Stores `value` under `key`, synchronously.
Status PutPreference(PreferencesStore& store, std::string_view key, const Value& value);

// Every record the filter allows, decoded, in key order.
Result<ValueMap> ReadPreferences(PreferencesStore& store, const KeyFilter& filter);

// Deletes one record (not synchronously: a remove may be lost in a crash).
Status RemovePreference(PreferencesStore& store, std::string_view key);

// Deletes every record the filter allows, each synchronously; records
// deleted before a failure stay deleted.
Status ClearPreferences(PreferencesStore& store, const KeyFilter& filter);

}  // namespace rumo::preferences
