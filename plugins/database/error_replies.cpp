#include "plugins/database/error_replies.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/logger.h"

namespace rumo::database {

Value ErrorMap(const std::string& text) {
  return ValueMap{{"error", ValueMap{{"code", kSqliteErrorCode}, {"message", text}, {"data", "data"}}}};
}

std::string SortedDebugString(const Value& value) {
  if (value.is(ValueKind::kList)) {
    std::string out = "[";
    const ValueList& items = value.AsList();
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ' ';
      out += SortedDebugString(items[i]);
    }
    return out + "]";
  }
  if (!value.is(ValueKind::kMap)) return DebugString(value);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, item] : value.AsMap()) {
    entries.emplace_back(SortedDebugString(key), SortedDebugString(item));
  }
  std::sort(entries.begin(), entries.end());
  std::string out = "map[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ' ';
    out += entries[i].first + ':' + entries[i].second;
  }
  return out + "]";
}

void WriteErrorMapLine(const Value& error_map) { PrintLine("error map " + SortedDebugString(error_map)); }

Error SqlError(const std::string& text) {
  WriteErrorMapLine(ErrorMap(text));
  return Error(text, kSqliteErrorCode);
}

}  // namespace rumo::database
