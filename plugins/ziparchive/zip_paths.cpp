/*
 * Takes the last element of a slash-separated path and tests whether one cleaned path contains
 * another, from the text alone.
 */
#include "plugins/ziparchive/zip_paths.h"

#include <vector>

namespace rumo::ziparchive {

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsWithin(std::string_view base, std::string_view path) {
  if (base == ".") {
    return path != ".." && !path.starts_with("../") && !path.starts_with('/');
  }
  if (base == "/") return path.starts_with('/');
  if (!path.starts_with(base)) return false;
  // Requiring a separator after the base keeps "/a/bc" out of "/a/b".
  return path.size() == base.size() || path[base.size()] == '/';
}

}  // namespace rumo::ziparchive
