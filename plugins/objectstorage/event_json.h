// The JSON text of the channel's events: one object whose members are all
// strings, written compact with the members sorted by name (byte order).
// Strings are escaped the way the Flutter side has always received them:
// <, > and & as \u003c, \u003e, \u0026; U+2028 and U+2029 as \u2028 and
// \u2029; every byte that does not belong to valid UTF-8 as \ufffd.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rumo::objectstorage {

using EventMembers = std::vector<std::pair<std::string, std::string>>;

std::string EventJson(EventMembers members);

// Appends `text` as a JSON string literal (with quotes) to `out`.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace rumo::objectstorage
