// Lexical path helpers: every path the channel builds is joined with "/" and
// cleaned without looking at the file system.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/path_join.h"

namespace rumo::ziparchive {

// `base` and `name` joined with "/" and cleaned; an empty part is skipped.
inline std::string JoinPath(std::string_view base, std::string_view name) { return rumo::JoinPath({base, name}); }

// The last element of `path` (trailing separators ignored): "report.pdf" for
// "/a/b/report.pdf", "/" for "/", "." for "".
std::string BaseName(std::string_view path);

// Whether the cleaned path `path` is `base` itself or lies below it.
// Both must already be cleaned.
bool IsWithin(std::string_view base, std::string_view path);

}  // namespace rumo::ziparchive
