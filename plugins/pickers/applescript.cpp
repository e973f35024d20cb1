/*
 * Builds chooser scripts by joining text and turns the chooser's colon-separated output into POSIX
 * paths. Output is trimmed once as a whole, split at ", " when several files may come back, and
 * each piece then goes through the same conversion.
 */
#include "plugins/pickers/applescript.h"

#include "shell/base/path_join.h"

namespace rumo::pickers {

namespace {

// Returns at least one piece, even for empty text, and the pieces point into `text`. The separator
// must not be empty, or `pos` would never advance.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find(separator, pos);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(pos));
      return pieces;
    }
    pieces.push_back(text.substr(pos, end - pos));
    pos = end + separator.size();
  }
}

std::string ConvertPiece(std::string_view piece) {
  std::vector<std::string_view> parts = Split(piece, ":");
  // Split gives at least one part, so there is one to erase; without a ":" nothing remains and the
  // path is "/".
  parts.erase(parts.begin());  // the volume
  std::string path = "/";
  path += JoinPath(parts);
  return path;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kSpace);
  // Both ends are indexes of kept characters, hence the + 1: " ab " has begin 1 and end 2, so the
  // length is 2.
  return text.substr(begin, end - begin + 1);
}

std::string SingleSelectionScript(std::string_view type_list, std::string_view prompt) {
  std::string script = "choose file of type {";
  script += type_list;
  script += "} with prompt \"";
  script += prompt;
  script += '"';
  return script;
}

std::string MultipleSelectionScript(std::string_view filter, std::string_view prompt) {
  std::string script = "choose file ";
  if (!filter.empty()) {
    script += " of type {\"";
    script += filter;
    script += "\"}";
  }
  script += " with multiple selections allowed with prompt \"";
  script += prompt;
  script += '"';
  return script;
}

std::string PosixPathFromChooser(std::string_view output) { return ConvertPiece(TrimSpace(output)); }

std::vector<std::string> PosixPathsFromChooser(std::string_view output) {
  std::vector<std::string> paths;
  for (std::string_view piece : Split(TrimSpace(output), ", ")) paths.push_back(ConvertPiece(piece));
  return paths;
}

}  // namespace rumo::pickers
