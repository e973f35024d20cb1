/*
 * Collects the file name patterns that globs2 texts give for MIME types and looks them up by type
 * or family. LoadMimeGlobs feeds every file it can open to one MimeGlobs through Add, in the order
 * Globs2Paths returns, and Of then searches the gathered entries. That order matters: a type
 * closed by one text is skipped in the texts added later, and results keep the order of insertion.
 */
#include "plugins/pickers/mime_globs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rumo::pickers {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The directories of a path list variable; only absolute entries count.
std::vector<std::string> AbsoluteEntries(std::string_view list) {
  std::vector<std::string> entries;
  size_t pos = 0;
  // The last pass may start at the very end and see an empty entry; the '/' test drops it, so an
  // empty list or a trailing colon adds nothing.
  while (pos <= list.size()) {
    size_t end = std::min(list.find(':', pos), list.size());
    std::string_view entry = list.substr(pos, end - pos);
    if (entry.starts_with('/')) entries.emplace_back(entry);
    pos = end + 1;
  }
  return entries;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void MimeGlobs::Add(std::string_view globs2) {
  // Kept apart from closed_ until the whole text is read, so this text's own globs for a marked
  // type are still taken, even those below the marker line.
  std::set<std::string> closing;
  size_t pos = 0;
  while (pos < globs2.size()) {
    size_t end = std::min(globs2.find('\n', pos), globs2.size());
    std::string_view line = globs2.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // weight:type:pattern[:flags]
    size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string type = Lower(line.substr(first + 1, second - first - 1));
    std::string_view rest = line.substr(second + 1);
    size_t third = rest.find(':');
    // Without a third colon the count is npos and the pattern is all that remains.
    // "50:text/x-foo:*.Foo:cs" gives the pattern "*.Foo" and the flags "cs".
    std::string_view pattern = rest.substr(0, third);
    std::string_view flags = third == std::string_view::npos ? std::string_view() : rest.substr(third + 1);
    if (type.empty() || pattern.empty()) continue;
    if (pattern == "__NOGLOBS__") {
      closing.insert(type);
      continue;
    }
    if (closed_.contains(type)) continue;
    MimeGlob glob{std::string(pattern), false};
    for (size_t f = 0; f <= flags.size();) {
      size_t comma = std::min(flags.find(',', f), flags.size());
      if (flags.substr(f, comma - f) == "cs") glob.case_sensitive = true;
      f = comma + 1;
    }
    globs_.emplace_back(std::move(type), std::move(glob));
  }
  closed_.insert(closing.begin(), closing.end());
}

std::vector<MimeGlob> MimeGlobs::Of(std::string_view mime_type) const {
  std::string wanted = Lower(mime_type);
  // "image/*": every type whose name begins "image/".
  const bool family = wanted.ends_with("/*");
  if (family) wanted.pop_back();
  std::vector<MimeGlob> found;
  for (const auto& [type, glob] : globs_) {
    if (family ? !type.starts_with(wanted) : type != wanted) continue;
    // Equality includes the case flag, so one pattern listed both with and without "cs" is
    // returned twice.
    if (std::find(found.begin(), found.end(), glob) == found.end()) found.push_back(glob);
  }
  return found;
}

std::vector<std::string> Globs2Paths() {
  std::vector<std::string> paths;
  std::string home = Variable("XDG_DATA_HOME");
  // A relative value is treated like an unset one. With HOME empty too, no user path is listed.
  if (!home.starts_with('/')) {
    std::string user = Variable("HOME");
    home = user.empty() ? "" : user + "/.local/share";
  }
  if (!home.empty()) paths.push_back(home + "/mime/globs2");
  std::string dirs = Variable("XDG_DATA_DIRS");
  std::vector<std::string> entries = AbsoluteEntries(dirs);
  if (entries.empty()) entries = {"/usr/local/share", "/usr/share"};
  for (const std::string& dir : entries) paths.push_back(dir + "/mime/globs2");
  return paths;
}

std::optional<MimeGlobs> LoadMimeGlobs() {
  std::optional<MimeGlobs> globs;
  for (const std::string& path : Globs2Paths()) {
    std::ifstream in(path);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    // Created at the first file that opens, so an empty database file gives an empty MimeGlobs,
    // not nullopt.
    if (!globs) globs.emplace();
    globs->Add(text.str());
  }
  return globs;
}

}  // namespace rumo::pickers
