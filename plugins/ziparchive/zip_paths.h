// Lexical path helpers: every path the channel builds is joined with "/" and
// cleaned without looking at the file system.
#pragma once

#include <string>
#include <string_view>

namespace rumo::ziparchive {

// Collapses repeated separators, resolves "." and ".." elements and removes
// a trailing "/". The empty path cleans to ".".
std::string CleanPath(std::string_view path);

// `base` and `name` joined with "/" and cleaned; an empty part is skipped.
std::string JoinPath(std::string_view base, std::string_view name);

// The last element of `path` (trailing separators ignored): "report.pdf" for
// "/a/b/report.pdf", "/" for "/", "." for "".
std::string BaseName(std::string_view path);

// Whether the cleaned path `path` is `base` itself or lies below it.
// Both must already be cleaned.
bool IsWithin(std::string_view base, std::string_view path);

}  // namespace rumo::ziparchive
