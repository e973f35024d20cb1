// The file name patterns of MIME types, as the shared MIME database lists
// them in its globs2 files ("weight:type:pattern[:flags]" a line).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rumo::pickers {

struct MimeGlob {
  std::string pattern;          // "*.txt", "makefile", "*.so.[0-9]*"
  bool case_sensitive = false;  // the "cs" flag; otherwise any letter case matches

  bool operator==(const MimeGlob&) const = default;
};

class MimeGlobs {
 public:
  // Adds one globs2 file's text. Files come most important first: a type
  // that a file marks "__NOGLOBS__" takes no globs from the files after it.
  void Add(std::string_view globs2);

  // The globs of `mime_type` ("text/plain"; any letter case), or of every
  // type of a media family ("image/*"), in file order, each once.
  std::vector<MimeGlob> Of(std::string_view mime_type) const;

 private:
  std::vector<std::pair<std::string, MimeGlob>> globs_;  // type, glob
  std::set<std::string> closed_;                         // types marked __NOGLOBS__
};

// The globs2 files the database is made of, most important first:
// $XDG_DATA_HOME/mime/globs2 (by default ~/.local/share), then that of each
// directory in $XDG_DATA_DIRS (by default /usr/local/share:/usr/share).
std::vector<std::string> Globs2Paths();

// The globs of the installed database; nullopt when no globs2 file can be
// read (no database installed).
std::optional<MimeGlobs> LoadMimeGlobs();

}  // namespace rumo::pickers
