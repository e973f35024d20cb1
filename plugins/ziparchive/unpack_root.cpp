/*
 * Walks from the destination directory to an entry's place one element at a time, relative to open
 * descriptors. Open makes the root; ElementsBelow splits a target path into the elements that
 * WalkExisting follows as far as directories exist. CreateRest takes up that result and makes the
 * remainder, so the two must be given the same `dirs`. Between the two calls the caller can read
 * and verify the entry without having created a directory.
 */
#include "plugins/ziparchive/unpack_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "plugins/ziparchive/zip_paths.h"
#include "shell/base/make_directories.h"

namespace rumo::ziparchive {

namespace {

// O_NOFOLLOW guards just the last element of a path, which is why the walks open a single element
// per call.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Lets a walk own and close its current directory while the original descriptor stays open.
Result<UniqueFd> Duplicate(int fd, const std::string& path) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return SystemError("open", path, errno);
  return copy;
}

}  // namespace

Result<UnpackRoot> UnpackRoot::Open(const std::string& dest) {
  if (Status s = MakeDirectories(dest, 0777); !s) return s.error();
  std::string path = CleanPath(dest);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", dest, errno);
  return UnpackRoot(std::move(path), std::move(fd));
}

std::string UnpackRoot::PathOf(const std::vector<std::string>& dirs, size_t count) const {
  std::vector<std::string_view> parts = {path_};
  for (size_t i = 0; i < count; ++i) parts.push_back(dirs[i]);
  return rumo::JoinPath(parts);
}

std::optional<Error> UnpackRoot::SymbolicLinkMet(int parent, const std::string& name, const std::string& path,
                                                 const std::string& entry_name) const {
  struct stat st {};
  // A failed lookup counts as "no link", and the caller then reports its own error.
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  return Error("zip: entry name \"" + entry_name + "\" meets the symbolic link " + path +
               " inside the destination directory");
}

Result<UnpackRoot::Existing> UnpackRoot::WalkExisting(const std::vector<std::string>& dirs,
                                                      const std::string& entry_name) const {
  auto current = Duplicate(fd_.get(), path_);
  if (!current) return current.error();
  for (size_t i = 0; i < dirs.size(); ++i) {
    UniqueFd next(::openat(current->get(), dirs[i].c_str(), kDirectoryFlags));
    if (!next.valid()) {
      // Saved first because the fstatat in SymbolicLinkMet may change errno.
      const int err = errno;
      const std::string path = PathOf(dirs, i + 1);
      if (auto refused = SymbolicLinkMet(current->get(), dirs[i], path, entry_name)) return *refused;
      // Made (or found to be in the way) when the entry is written.
      if (err == ENOENT || err == ENOTDIR) return Existing{std::move(*current), i};
      return SystemError("open", path, err);
    }
    *current = std::move(next);
  }
  return Existing{std::move(*current), dirs.size()};
}

Result<UniqueFd> UnpackRoot::CreateRest(const Existing& existing, const std::vector<std::string>& dirs,
                                        const std::string& entry_name) const {
  auto current = Duplicate(existing.deepest.get(), path_);
  if (!current) return current.error();
  // With `dirs` a, b, c and a count of 1, the walk starts in a and makes b and c.
  for (size_t i = existing.count; i < dirs.size(); ++i) {
    const std::string path = PathOf(dirs, i + 1);
    // EEXIST is let through, since the directory may have appeared since the first walk; the
    // openat below fails if something else has the name.
    if (::mkdirat(current->get(), dirs[i].c_str(), 0777) != 0 && errno != EEXIST) {
      return SystemError("mkdir", path, errno);
    }
    UniqueFd next(::openat(current->get(), dirs[i].c_str(), kDirectoryFlags));
    if (!next.valid()) {
      const int err = errno;
      // A link put in the directory's place meanwhile is refused too.
      if (auto refused = SymbolicLinkMet(current->get(), dirs[i], path, entry_name)) return *refused;
      return SystemError("mkdir", path, err);
    }
    *current = std::move(next);
  }
  return std::move(*current);
}

std::vector<std::string> ElementsBelow(const std::string& root, const std::string& target) {
  std::string_view rest = target;
  if (root == ".") {
    if (rest == ".") rest = {};
  } else {
    // Removes the root and the slash after it: "/x" and "/x/a/b" leave "a/b". The root "/" is
    // itself that slash. When target equals root there is no slash to remove, and min keeps the
    // count within the string.
    rest.remove_prefix(std::min(rest.size(), root == "/" ? size_t{1} : root.size() + 1));
  }
  std::vector<std::string> elements;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    elements.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return elements;
}

}  // namespace rumo::ziparchive
