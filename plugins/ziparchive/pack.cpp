#include "plugins/ziparchive/pack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "shell/unique_fd.h"
#include "plugins/ziparchive/zip_paths.h"
#include "plugins/ziparchive/zip_writer.h"

namespace rumo::ziparchive {

namespace {

constexpr size_t kReadSize = 256 * 1024;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The names in `dir`, "." and ".." left out, in ascending byte order.
Result<std::vector<std::string>> ListDirectory(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return SystemError("open", dir, errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(handle.get());
    if (!e) {
      if (errno != 0) return SystemError("readdir", dir, errno);
      break;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned
  return names;
}

// Streams the bytes of the file at `path` into the writer's current entry.
Status CopyFileInto(ZipWriter& writer, const std::string& path, std::vector<uint8_t>& buffer) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", path, errno);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    if (n == 0) return Status::Ok();
    if (Status s = writer.Write(std::span(buffer.data(), static_cast<size_t>(n))); !s) return s;
  }
}

Status PackEntry(ZipWriter& writer, const std::string& name, const std::string& path, const std::string& password,
                 std::vector<uint8_t>& buffer) {
  if (Status s = writer.BeginEntry(name, password); !s) return s;
  return CopyFileInto(writer, path, buffer);
}

}  // namespace

Status PackArchive(const std::string& src, const std::string& dest, const std::string& password) {
  UniqueFd fd(::open(dest.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return SystemError("open", dest, errno);
  ZipWriter writer(fd.get(), dest);

  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return SystemError("stat", src, errno);
  std::vector<uint8_t> buffer(kReadSize);
  if (S_ISDIR(st.st_mode)) {
    auto names = ListDirectory(src);
    if (!names) return names.error();
    // An archive written into the directory it packs is left out: reading
    // it while it grows would never reach its end.
    struct stat archive {};
    const bool have_archive = ::fstat(fd.get(), &archive) == 0;
    for (const std::string& name : *names) {
      const std::string path = JoinPath(src, name);
      struct stat entry {};
      if (have_archive && ::stat(path.c_str(), &entry) == 0 && entry.st_dev == archive.st_dev &&
          entry.st_ino == archive.st_ino) {
        continue;
      }
      if (Status s = PackEntry(writer, name, path, password, buffer); !s) return s;
    }
  } else {
    if (Status s = PackEntry(writer, BaseName(src), src, password, buffer); !s) return s;
  }

  if (Status s = writer.Flush(); !s) return s;
  if (Status s = writer.Finish(); !s) return s;
  if (fd.Close() != 0) return SystemError("close", dest, errno);
  return Status::Ok();
}

}  // namespace rumo::ziparchive
