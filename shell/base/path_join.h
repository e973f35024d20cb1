// Lexical path helpers: no file system access, symbolic links are not
// followed. Paths use "/" as the only separator.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace rumo {

// The shortest path that names the same file by lexical processing alone:
// repeated "/" collapsed, "." elements dropped, ".." elements resolved
// against the element before them ("/.." stays "/", a relative path keeps
// its leading ".."), and a trailing "/" removed unless the path is "/".
// The empty path cleans to ".".
std::string CleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result. Empty parts are
// skipped, so joining with an empty first part yields a relative path; when
// every part is empty the result is the empty string.
std::string JoinPath(const std::vector<std::string_view>& parts);
std::string JoinPath(std::initializer_list<std::string_view> parts);

}  // namespace rumo
