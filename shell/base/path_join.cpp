/*
 * Cleans a path as text in one pass, with a stack of views into the input, and joins parts by
 * gluing them with "/" before that same cleaning.
 */
#include "shell/base/path_join.h"

namespace rumo {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';

  // The elements kept so far; ".." is kept only where it cannot be resolved
  // (at the front of a relative path).
  std::vector<std::string_view> kept;
  // How many ".." sit at the bottom of `kept`, out of reach of a later "..": in "../../a/../b" the
  // third one pops "a" (3 > 2), giving "../../b".
  size_t leading_dotdots = 0;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (kept.size() > leading_dotdots) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
        ++leading_dotdots;
      }
      continue;
    }
    kept.push_back(element);
  }

  std::string out;
  if (rooted) out += '/';
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // A relative path such as "a/.." cancels out entirely.
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // CleanPath would turn the empty string into ".", the current directory.
  if (joined.empty()) return joined;
  return CleanPath(joined);
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  return JoinPath(std::vector<std::string_view>(parts));
}

}  // namespace rumo
