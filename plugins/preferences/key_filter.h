// Which records a filtered "getAll" or "clear" touches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channels/value.h"

namespace rumo::preferences {

// Keys that begin with `prefix` and, when an allow list was given, are on it.
struct KeyFilter {
  std::string prefix;
  std::optional<std::vector<std::string>> allow_list;  // sorted

  // Every key.
  static KeyFilter All() { return {}; }
  // From the argument {"prefix": string, "allowList": list of strings or null}.
  // A missing "prefix", or anything of another kind, throws WrongKind.
  static KeyFilter FromArguments(const Value& arguments);

  // Whether a key that begins with `prefix` is also allowed by the list.
  bool Allows(std::string_view key) const;
};

// The string under `key` in the argument map; an argument that is not a map,
// or a key that is missing or not a string, throws WrongKind.
const std::string& RequiredString(const Value& arguments, std::string_view key);

}  // namespace rumo::preferences
