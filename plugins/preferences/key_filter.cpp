/*
 * Turns a call's arguments into a KeyFilter and answers its allow-list test; matching the prefix
 * is left to PreferencesStore::Scan, which visits only keys that begin with it.
 */
#include "plugins/preferences/key_filter.h"

#include <algorithm>

namespace rumo::preferences {

const std::string& RequiredString(const Value& arguments, std::string_view key) {
  return RequiredArg(arguments.AsMap(), key).AsString();
}

KeyFilter KeyFilter::FromArguments(const Value& arguments) {
  KeyFilter filter;
  filter.prefix = RequiredString(arguments, "prefix");
  if (const ValueList* allow_list = OptionalList(arguments.AsMap(), "allowList", NullMeans::kAbsent)) {
    std::vector<std::string> keys;
    for (const Value& key : *allow_list) keys.push_back(key.AsString());
    // Allows looks keys up by binary search, which needs them sorted.
    std::sort(keys.begin(), keys.end());
    filter.allow_list = std::move(keys);
  }
  return filter;
}

bool KeyFilter::Allows(std::string_view key) const {
  return !allow_list || std::binary_search(allow_list->begin(), allow_list->end(), key);
}

}  // namespace rumo::preferences
