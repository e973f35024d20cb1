#include "plugins/ziparchive/pack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "plugins/ziparchive/temporary_file.h"
#include "plugins/ziparchive/zip_paths.h"
#include "plugins/ziparchive/zip_writer.h"
#include "shell/base/logger.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

namespace {

constexpr size_t kReadSize = 256 * 1024;
// The temporary archives are "<prefix><16 hex digits>" beside "dest".
constexpr std::string_view kTemporaryPrefix = ".zip-";

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What the archive will hold: a regular file, or a directory with nothing
// packed below it. `name` is relative to "src" with "/" between elements;
// a directory's ends in "/".
struct TreeEntry {
  std::string name;
  bool directory = false;
};

void ReportSkipped(const std::string& path, std::string_view why) { PrintLine("Skipped " + path + ": " + std::string(why)); }

// The names in `dir`, "." and ".." left out, in ascending byte order (so
// that the lines for skipped files come in a stable order).
Result<std::vector<std::string>> ListDirectory(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return SystemError("open", dir, errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(handle.get());
    if (!e) {
      if (errno != 0) return SystemError("readdir", dir, errno);
      std::sort(names.begin(), names.end());
      return names;
    }
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

// Why a path whose lookup failed with `err` is left out, or nothing when
// the failure is the zip's. A name gone since the listing, or a symbolic
// link that leads nowhere or cannot be followed (a loop, a target below a
// file, one the user may not reach), is only left out.
std::optional<std::string> SkippedLookup(const std::string& path, int err) {
  if (err == ENOENT) return "no such file";
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  std::string why = std::error_code(err, std::generic_category()).message();
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return why;
}

// Collects the tree below the directory `dir` (named `prefix` in the
// archive, "" for "src" itself). `ancestors` are the directories from "src"
// down to `dir`: a symbolic link back to one of them would never end, so
// it is left out. Any other directory is packed under the first path that
// reaches it: links that reach one again and again would multiply the tree.
// `excluded` are files never packed: the archive being written and the one
// it replaces, which may lie inside the tree.
class TreeLister {
 public:
  explicit TreeLister(std::vector<FileId> excluded) : excluded_(std::move(excluded)) {}

  // Whether anything below `dir` was added.
  Result<bool> List(const std::string& dir, const std::string& prefix, std::vector<FileId>& ancestors,
                    std::vector<TreeEntry>& out) {
    auto names = ListDirectory(dir);
    if (!names) return names.error();
    bool added = false;
    for (const std::string& name : *names) {
      const std::string path = JoinPath(dir, name);
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (auto why = SkippedLookup(path, err)) {
          ReportSkipped(path, *why);
          continue;
        }
        return SystemError("stat", path, err);
      }
      if (S_ISREG(st.st_mode)) {
        if (std::find(excluded_.begin(), excluded_.end(), IdOf(st)) != excluded_.end()) continue;
        out.push_back({prefix + name, false});
        added = true;
      } else if (S_ISDIR(st.st_mode)) {
        if (std::find(ancestors.begin(), ancestors.end(), IdOf(st)) != ancestors.end()) {
          ReportSkipped(path, "a symbolic link to a directory that contains it");
          continue;
        }
        auto [first, inserted] = packed_directories_.try_emplace(IdOf(st), path);
        if (!inserted) {
          ReportSkipped(path, "the same directory as " + first->second);
          continue;
        }
        ancestors.push_back(IdOf(st));
        auto below = List(path, prefix + name + "/", ancestors, out);
        ancestors.pop_back();
        if (!below) return below.error();
        if (!*below) out.push_back({prefix + name + "/", true});
        added = true;
      } else {
        ReportSkipped(path, "not a regular file or directory");
      }
    }
    return added;
  }

 private:
  std::vector<FileId> excluded_;
  // Each directory below "src" by the path that reached it first.
  std::map<FileId, std::string> packed_directories_;
};

// Opens `path` for reading only when it is a regular file: O_NONBLOCK keeps
// a FIFO put in its place since it was looked at from blocking the open,
// and the kind is checked on what was opened. Null when it is not a regular
// file.
Result<UniqueFd> OpenRegularFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SystemError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return UniqueFd();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return SystemError("open", path, errno);
  return fd;
}

// Streams the bytes of `fd` into the writer's current entry.
Status CopyFileInto(ZipWriter& writer, int fd, const std::string& path, std::vector<uint8_t>& buffer) {
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    if (n == 0) return Status::Ok();
    if (Status s = writer.Write(std::span(buffer.data(), static_cast<size_t>(n))); !s) return s;
  }
}

// Packs the regular file at `path` as `name`; a file that is no longer a
// regular one is left out.
Status PackFile(ZipWriter& writer, const std::string& name, const std::string& path, const std::string& password,
                std::vector<uint8_t>& buffer) {
  auto fd = OpenRegularFile(path);
  if (!fd) return fd.error();
  if (!fd->valid()) {
    ReportSkipped(path, "not a regular file or directory");
    return Status::Ok();
  }
  if (Status s = writer.BeginEntry(name, password); !s) return s;
  return CopyFileInto(writer, fd->get(), path, buffer);
}

// Where the archive goes: the directory it is renamed into, held open, and
// its name there. A "dest" that is a symbolic link to a file is replaced at
// the link's target, as writing through the link did.
struct Destination {
  std::string path;    // for error texts
  std::string parent;  // of the file replaced, for error texts
  UniqueFd dir;
  std::string leaf;
  std::optional<struct stat> existing;  // the file being replaced
};

Result<Destination> OpenDestination(const std::string& dest) {
  // Names that cannot be a file's, as opening them for writing found.
  if (dest.empty()) return SystemError("open", dest, ENOENT);
  if (dest.ends_with('/')) return SystemError("open", dest, EISDIR);
  Destination d;
  d.path = dest;
  std::string final_path = dest;
  struct stat st {};
  if (::lstat(dest.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(dest.c_str(), nullptr), &std::free);
    if (resolved) final_path = resolved.get();
  }
  if (::stat(final_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SystemError("open", dest, EISDIR);
    // A file the user may not write stays as it is, as it did when the
    // archive was written into it.
    if (::faccessat(AT_FDCWD, final_path.c_str(), W_OK, AT_EACCESS) != 0) return SystemError("open", dest, errno);
    d.existing = st;
  }
  const std::string clean = CleanPath(final_path);
  const size_t slash = clean.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : clean.substr(0, slash));
  d.leaf = BaseName(clean);
  d.parent = parent;
  d.dir = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.dir.valid()) return SystemError("open", dest, errno);
  return d;
}

// Writes the archive of `src` into `fd`.
Status WriteArchive(int fd, const std::string& src, const struct stat& src_stat, const Destination& dest,
                    const std::string& password) {
  ZipWriter writer(fd, dest.path);
  std::vector<uint8_t> buffer(kReadSize);
  if (S_ISDIR(src_stat.st_mode)) {
    std::vector<FileId> excluded;
    struct stat temporary {};
    if (::fstat(fd, &temporary) == 0) excluded.push_back(IdOf(temporary));
    if (dest.existing) excluded.push_back(IdOf(*dest.existing));
    TreeLister lister(std::move(excluded));
    std::vector<FileId> ancestors = {IdOf(src_stat)};
    std::vector<TreeEntry> entries;
    if (auto listed = lister.List(src, "", ancestors, entries); !listed) return listed.error();
    // std::string compares bytes as unsigned, which is the order wanted.
    std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
    for (const TreeEntry& entry : entries) {
      const Status packed = entry.directory ? writer.BeginEntry(entry.name, password)
                                            : PackFile(writer, entry.name, JoinPath(src, entry.name), password, buffer);
      if (!packed) return packed;
    }
  } else {
    if (Status s = PackFile(writer, BaseName(src), src, password, buffer); !s) return s;
  }
  if (Status s = writer.Flush(); !s) return s;
  return writer.Finish();
}

}  // namespace

Status PackArchive(const std::string& src, const std::string& dest, const std::string& password,
                   TemporariesInFlight& in_flight) {
  auto destination = OpenDestination(dest);
  if (!destination) return destination.error();
  in_flight.RemoveStale(destination->dir.get(), kTemporaryPrefix);
  // Declared after `destination`, so it leaves the registry before the
  // directory it names is closed.
  auto temporary = in_flight.Create(destination->dir.get(), kTemporaryPrefix, 0666, dest);
  if (!temporary) return temporary.error();
  const auto discard = [&] { ::unlinkat(destination->dir.get(), temporary->name().c_str(), 0); };

  struct stat src_stat {};
  Status written;
  if (::stat(src.c_str(), &src_stat) != 0) {
    written = SystemError("stat", src, errno);
  } else if (!S_ISDIR(src_stat.st_mode) && !S_ISREG(src_stat.st_mode)) {
    written = Error("open " + src + ": not a regular file or directory");
  } else {
    written = WriteArchive(temporary->fd().get(), src, src_stat, *destination, password);
  }
  // The replaced archive's permissions carry over to the new one.
  if (written && destination->existing && ::fchmod(temporary->fd().get(), destination->existing->st_mode & 0777) != 0) {
    written = SystemError("chmod", dest, errno);
  }
  // On disk before it takes the old archive's place.
  if (written && ::fsync(temporary->fd().get()) != 0) written = SystemError("write", dest, errno);
  if (written && temporary->fd().Close() != 0) written = SystemError("close", dest, errno);
  if (written && ::renameat(destination->dir.get(), temporary->name().c_str(), destination->dir.get(),
                            destination->leaf.c_str()) != 0) {
    written = SystemError("rename", dest, errno);
  }
  if (!written) {
    discard();
    return written;
  }
  // The rename is on disk only once the directory is. The new archive is in
  // place either way; a failure says that it may not last.
  if (::fsync(destination->dir.get()) != 0 && errno != EINVAL) return SystemError("sync", destination->parent, errno);
  return written;
}

Status PackArchive(const std::string& src, const std::string& dest, const std::string& password) {
  TemporariesInFlight in_flight;
  return PackArchive(src, dest, password, in_flight);
}

}  // namespace rumo::ziparchive
