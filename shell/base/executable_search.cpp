#include "shell/base/executable_search.h"

#include <sys/stat.h>

#include <cstdlib>

namespace rumo {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

}  // namespace

namespace {

Error NotFound(std::string_view name, std::string_view where) {
  std::string text = "exec: \"";
  text += name;
  text += "\": executable file not found";
  text += where;
  return Error(std::move(text));
}

}  // namespace

Result<std::string> FindExecutable(std::string_view name) {
  const std::string wanted(name);
  if (wanted.find('/') != std::string::npos) {
    if (IsExecutableFile(wanted)) return wanted;
    return NotFound(wanted, "");
  }
  const char* search = std::getenv("PATH");
  std::string_view dirs = search ? search : "";
  size_t pos = 0;
  while (!dirs.empty() && pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string_view::npos) end = dirs.size();
    std::string_view dir = dirs.substr(pos, end - pos);
    pos = end + 1;
    // An empty or relative entry would name a directory that depends on the
    // working directory, where anyone may have left a program of that name.
    if (!dir.starts_with('/')) continue;
    std::string candidate(dir);
    candidate += '/';
    candidate += wanted;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return NotFound(wanted, " in $PATH");
}

}  // namespace rumo
