/*
 * File system helpers for finding, creating, comparing and deleting database files. They keep no
 * state and ask the system each time, so an answer can be outdated by the time the caller acts on
 * it.
 */
#include "plugins/database/file_paths.h"

#include "shell/base/make_directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace rumo::database {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string ParentOf(const std::string& path) {
  std::string clean = CleanPath(path);
  auto slash = clean.rfind('/');
  // No slash means the current directory, and a slash at 0 means the root: "a.db" gives ".",
  // "/a.db" gives "/", "/x/a.db" gives "/x".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return clean.substr(0, slash);
}

}  // namespace

Result<std::string> UserHomeDir() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  // pw_dir points into buffer, so it is copied out before returning.
  if (rc == 0 && found && found->pw_dir && *found->pw_dir) return std::string(found->pw_dir);
  return Error("$HOME is not defined");
}

Status CreateParentDirectories(const std::string& path) { return MakeDirectories(ParentOf(path), 0777); }

Status RemoveDatabaseFiles(const std::string& path) {
  std::optional<Error> failure;
  if (std::remove(path.c_str()) != 0) {
    failure = Error("remove " + path + ": " + ErrnoText(errno));
    if (errno != ENOENT) return *failure;
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string companion = path + suffix;
    // The removal comes first in the condition, so each companion is tried even after a failure;
    // only the first failure is kept.
    if (std::remove(companion.c_str()) != 0 && errno != ENOENT && !failure) {
      failure = Error("remove " + companion + ": " + ErrnoText(errno));
    }
  }
  if (failure) return *failure;
  return Status::Ok();
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first{};
  struct stat second{};
  // Device and inode together identify a file, so symbolic and hard links match. Differing paths
  // do not match if either cannot be read by stat.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool PathExists(const std::string& path) {
  struct stat info{};
  // Follows links, so a dangling symbolic link counts as absent.
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace rumo::database
