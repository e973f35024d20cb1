/*
 * Makes a directory by recursion: a level that exists ends it, and a missing one is made after its
 * parent, so the first failure comes back up unchanged.
 */
#include "shell/base/make_directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "shell/base/path_join.h"

namespace rumo {

namespace {

Error MkdirError(const std::string& path, int err) {
  return Error::Wrap("mkdir " + path, std::generic_category().message(err));
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Status MakeDirectories(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Ok();
    return MkdirError(path, ENOTDIR);
  }
  const std::string clean = CleanPath(path);
  // Neither "a" (no slash) nor "/a" (slash at 0) has a parent to make, which ends the recursion.
  if (const size_t slash = clean.rfind('/'); slash != std::string::npos && slash > 0) {
    if (Status made = MakeDirectories(clean.substr(0, slash), mode); !made.ok()) return made;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    // EEXIST is also given for a plain file, so only a directory counts as success.
    if (err == EEXIST && IsDirectory(path)) return Status::Ok();
    return MkdirError(path, err);
  }
  return Status::Ok();
}

}  // namespace rumo
