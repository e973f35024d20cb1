// What a file chooser prints, turned into the paths the chooser channels
// reply with: osascript's "alias Volume:dir:file" results (one, or several
// joined by ", ") and zenity's lines. The same bytes also serve as a chooser
// type list (an argument the Flutter side sends).
//
// Checks: every osascript path is "/" and a clean path, one per ", " piece;
// zenity paths are the output's non-empty lines, in order; a type list gives
// distinct lower-case extensions and a filter argument built from them.
#include <string>
#include <string_view>

#include "plugins/pickers/applescript.h"
#include "plugins/pickers/zenity.h"
#include "shell/base/path_join.h"
#include "tests/fuzz/fuzz_check.h"

using namespace rumo::pickers;

namespace {

// "/" in front of a clean path. Leading ".." pieces stay as the chooser
// gave them ("/../x" names the same file as "/x"), and so does a piece that
// starts with "/" ("//x").
void CheckPosixPath(const std::string& path) {
  FUZZ_CHECK(!path.empty() && path.front() == '/', "chooser path \"%s\" is not absolute", path.c_str());
  const std::string rest = path.substr(1);
  FUZZ_CHECK(rest.empty() || rumo::CleanPath(rest) == rest, "chooser path \"%s\" is not clean", path.c_str());
}

size_t CountOf(std::string_view text, std::string_view separator) {
  size_t count = 0;
  for (size_t pos = text.find(separator); pos != std::string_view::npos; pos = text.find(separator, pos + separator.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  CheckPosixPath(PosixPathFromChooser(output));
  const std::vector<std::string> many = PosixPathsFromChooser(output);
  FUZZ_CHECK(many.size() == CountOf(TrimSpace(output), ", ") + 1, "%zu paths from %zu separators", many.size(),
             CountOf(TrimSpace(output), ", "));
  for (const std::string& path : many) CheckPosixPath(path);

  std::string rejoined;
  for (const std::string& path : PathsFromZenity(output)) {
    FUZZ_CHECK(!path.empty() && path.find('\n') == std::string::npos, "zenity path \"%s\" is empty or has a line break",
               path.c_str());
    rejoined += path;
  }
  std::string expected(output);
  std::erase(expected, '\n');
  FUZZ_CHECK(rejoined == expected, "zenity paths lost or gained bytes");

  if (auto extensions = ExtensionsOfTypeList(output)) {
    FUZZ_CHECK(!extensions->empty(), "an empty extension list stands for every file");
    for (size_t i = 0; i < extensions->size(); ++i) {
      const std::string& e = (*extensions)[i];
      FUZZ_CHECK(!e.empty(), "empty extension");
      for (unsigned char c : e) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "extension \"%s\" is not lower case", e.c_str());
      for (size_t j = 0; j < i; ++j) FUZZ_CHECK((*extensions)[j] != e, "extension \"%s\" twice", e.c_str());
    }
    const std::string filter = ZenityFileFilter(*extensions);
    FUZZ_CHECK(filter.starts_with("--file-filter="), "filter argument \"%s\"", filter.c_str());
  }
  (void)ZenityArguments(output, output, size % 2 == 0);
  return 0;
}
