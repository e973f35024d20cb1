#include "plugins/database/file_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace rumo::database {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string ParentOf(const std::string& path) {
  std::string clean = CleanPath(path);
  auto slash = clean.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return clean.substr(0, slash);
}

}  // namespace

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? std::string() : CleanPath(joined);
}

Result<std::string> UserHomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc == 0 && found && found->pw_dir && *found->pw_dir) return std::string(found->pw_dir);
  return Error("$HOME is not defined");
}

Status CreateParentDirectories(const std::string& path) {
  std::string dir = ParentOf(path);
  struct stat info{};
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Status::Ok();
    return Error("mkdir " + dir + ": " + ErrnoText(ENOTDIR));
  }
  if (dir != "/" && dir != ".") {
    Status parent = CreateParentDirectories(dir);
    if (!parent.ok()) return parent;
  }
  if (::mkdir(dir.c_str(), 0777) != 0) {
    int error = errno;
    // Another caller may have made it meanwhile.
    if (error == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Ok();
    return Error("mkdir " + dir + ": " + ErrnoText(error));
  }
  return Status::Ok();
}

Status RemoveFile(const std::string& path) {
  if (std::remove(path.c_str()) != 0) return Error("remove " + path + ": " + ErrnoText(errno));
  return Status::Ok();
}

bool PathExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace rumo::database
