#include "plugins/ziparchive/unpack.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "shell/make_directories.h"
#include "shell/unique_fd.h"
#include "plugins/ziparchive/zip_paths.h"
#include "plugins/ziparchive/zip_reader.h"
#include "shell/logger.h"

namespace rumo::ziparchive {

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr uint32_t kDosDirectory = 0x10;

std::string ParentOf(const std::string& clean) {
  const size_t slash = clean.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : clean.substr(0, slash);
}

// A new, uniquely named file beside the target, which takes the entry's
// bytes until they are verified and it is renamed over the target.
Result<std::pair<UniqueFd, std::string>> CreateTemporary(const std::string& dir, const std::string& target) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[8];
    if (RAND_bytes(random, sizeof random) != 1) return Error("zip: cannot draw random bytes");
    char name[32];
    std::snprintf(name, sizeof name, ".unzip-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                  random[3], random[4], random[5], random[6], random[7]);
    std::string path = JoinPath(dir, name);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0777));
    if (fd.valid()) return std::pair(std::move(fd), std::move(path));
    if (errno != EEXIST) return SystemError("open", target, errno);
  }
  return SystemError("open", target, EEXIST);
}

Status WriteAll(int fd, const uint8_t* data, size_t size, const std::string& target) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", target, errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

// Reads the whole entry (verifying it) and discards the bytes.
Status Drain(EntryReader& stream, std::vector<uint8_t>& buffer) {
  for (;;) {
    auto n = stream.Read(buffer.data(), buffer.size());
    if (!n) return n.error();
    if (*n == 0) return Status::Ok();
  }
}

// Streams a file entry to `target`. The bytes go to a temporary file first,
// so that a failed read (wrong password, bad checksum) leaves no "WriteFile"
// line and no touched file behind, as if the entry had been read whole
// before writing. A failure to write is reported only once the entry has
// been read and verified, after its "WriteFile" line. The temporary file is
// made in `temp_dir`, which must lie inside the destination.
Status WriteFileEntry(EntryReader& stream, const std::string& target, const std::string& temp_dir,
                      std::vector<uint8_t>& buffer) {
  std::optional<Error> write_error;
  UniqueFd fd;
  std::string temporary;
  if (auto created = CreateTemporary(temp_dir, target); created) {
    fd = std::move(created->first);
    temporary = std::move(created->second);
  } else {
    write_error = created.error();
  }
  auto discard = [&] {
    if (!temporary.empty()) ::unlink(temporary.c_str());
  };

  for (;;) {
    auto n = stream.Read(buffer.data(), buffer.size());
    if (!n) {
      discard();
      return n.error();
    }
    if (*n == 0) break;
    if (!write_error) {
      if (Status s = WriteAll(fd.get(), buffer.data(), *n, target); !s) write_error = s.error();
    }
  }

  PrintText("WriteFile " + target + ":\n");
  if (!write_error && fd.Close() != 0) write_error = SystemError("write", target, errno);
  // rename replaces the target itself, never a file that a symbolic link
  // at the target's place points to.
  if (!write_error && ::rename(temporary.c_str(), target.c_str()) != 0) {
    write_error = SystemError("open", target, errno);
  }
  if (write_error) {
    discard();
    return *write_error;
  }
  return Status::Ok();
}

Error OutsideDestination(const std::string& name) {
  return Error("zip: entry name \"" + name + "\" leads outside the destination directory");
}

}  // namespace

bool IsDirectoryEntry(const CentralEntry& entry) {
  if (entry.name.ends_with('/')) return true;
  switch (entry.host_system()) {
    case 0:   // MS-DOS
    case 11:  // NTFS
    case 14:  // VFAT
      return entry.external_attributes & kDosDirectory;
    case 3:   // Unix
    case 19:  // OS X
      return ((entry.external_attributes >> 16) & S_IFMT) == S_IFDIR;
    default:
      return false;
  }
}

Status UnpackArchive(const std::string& zip, const std::string& dest, const std::string& password) {
  auto reader = ZipReader::Open(zip);
  if (!reader) return reader.error();
  if (Status s = MakeDirectories(dest, 0777); !s) return s;

  const std::string root = CleanPath(dest);
  std::vector<uint8_t> buffer(kBufferSize);
  for (const CentralEntry& entry : (*reader)->entries()) {
    // An absolute name or one that climbs out with ".." would reach past
    // the destination: such an entry is neither created nor written.
    const std::string target = JoinPath(dest, entry.name);
    if (entry.name.starts_with('/') || entry.name.find('\0') != std::string::npos || !IsWithin(root, target)) {
      return OutsideDestination(entry.name);
    }

    auto stream = (*reader)->OpenEntry(entry, password);
    if (!stream) return stream.error();
    if (IsDirectoryEntry(entry)) {
      if (Status s = Drain(**stream, buffer); !s) return s;
      if (Status s = MakeDirectories(target, 0777); !s) return s;
    } else {
      // A file entry whose name resolves to the destination itself ("",
      // "a/..") cannot be written there; its temporary file still stays
      // inside the destination rather than beside it.
      const std::string temp_dir = target == root ? root : ParentOf(target);
      if (Status s = WriteFileEntry(**stream, target, temp_dir, buffer); !s) return s;
    }
    PrintLine("");
  }
  return Status::Ok();
}

}  // namespace rumo::ziparchive
