#include "plugins/ziparchive/zip_paths.h"

#include <vector>

namespace rumo::ziparchive {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t leading_parents = 0;  // ".." elements a relative path cannot resolve
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.size() > leading_parents) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++leading_parents;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view base, std::string_view name) {
  if (base.empty()) return name.empty() ? std::string() : CleanPath(name);
  if (name.empty()) return CleanPath(base);
  std::string joined(base);
  joined += '/';
  joined += name;
  return CleanPath(joined);
}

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
  return path.size() == base.size() || path[base.size()] == '/';
}

}  // namespace rumo::ziparchive
