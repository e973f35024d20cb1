#include "plugins/ziparchive/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "plugins/ziparchive/temporary_file.h"
#include "plugins/ziparchive/unpack_root.h"
#include "plugins/ziparchive/zip_paths.h"
#include "plugins/ziparchive/zip_reader.h"
#include "shell/base/logger.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr uint32_t kDosDirectory = 0x10;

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

// Streams a file entry to `target`, the file `leaf` in the directory `dirs`
// below the root. The bytes go to a temporary file first, in the deepest of
// those directories that exists, so that a failed read (wrong password, bad
// checksum) leaves no "WriteFile" line and no touched file or directory
// behind, as if the entry had been read whole before writing. The missing
// directories are then made and the file is renamed into place. A failure
// to write is reported only once the entry has been read and verified,
// after its "WriteFile" line.
Status WriteFileEntry(EntryReader& stream, const std::string& target, const UnpackRoot& root,
                      const UnpackRoot::Existing& existing, const std::vector<std::string>& dirs,
                      const std::string& leaf, const std::string& entry_name, std::vector<uint8_t>& buffer) {
  std::optional<Error> write_error;
  std::optional<TemporaryFile> temporary;
  if (auto created = CreateTemporary(existing.deepest.get(), ".unzip-", 0777, target); created) {
    temporary = std::move(*created);
  } else {
    write_error = created.error();
  }
  auto discard = [&] {
    if (temporary) ::unlinkat(existing.deepest.get(), temporary->name.c_str(), 0);
  };

  for (;;) {
    auto n = stream.Read(buffer.data(), buffer.size());
    if (!n) {
      discard();
      return n.error();
    }
    if (*n == 0) break;
    if (!write_error) {
      if (Status s = WriteAll(temporary->fd.get(), buffer.data(), *n, target); !s) write_error = s.error();
    }
  }

  PrintText("WriteFile " + target + ":\n");
  if (!write_error && temporary->fd.Close() != 0) write_error = SystemError("write", target, errno);
  // A name that resolves to the destination itself ("", "a/..") cannot be
  // written there.
  if (!write_error && leaf.empty()) write_error = SystemError("open", target, EISDIR);
  if (!write_error) {
    auto dir = root.CreateRest(existing, dirs, entry_name);
    // renameat replaces the target itself, never a file that a symbolic
    // link at the target's place points to.
    if (!dir) {
      write_error = dir.error();
    } else if (::renameat(existing.deepest.get(), temporary->name.c_str(), dir->get(), leaf.c_str()) != 0) {
      write_error = SystemError("open", target, errno);
    }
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
  auto root = UnpackRoot::Open(dest);
  if (!root) return root.error();

  std::vector<uint8_t> buffer(kBufferSize);
  for (const CentralEntry& entry : (*reader)->entries()) {
    // An absolute name or one that climbs out with ".." would reach past
    // the destination: such an entry is neither created nor written.
    const std::string target = JoinPath(dest, entry.name);
    if (entry.name.starts_with('/') || entry.name.find('\0') != std::string::npos || !IsWithin(root->path(), target)) {
      return OutsideDestination(entry.name);
    }
    // Its directories below the destination, walked without following
    // symbolic links; a file's own name is the last element.
    const bool directory = IsDirectoryEntry(entry);
    std::vector<std::string> dirs = ElementsBelow(root->path(), target);
    std::string leaf;
    if (!directory && !dirs.empty()) {
      leaf = std::move(dirs.back());
      dirs.pop_back();
    }
    auto existing = root->WalkExisting(dirs, entry.name);
    if (!existing) return existing.error();

    auto stream = (*reader)->OpenEntry(entry, password);
    if (!stream) return stream.error();
    if (directory) {
      if (Status s = Drain(**stream, buffer); !s) return s;
      if (auto made = root->CreateRest(*existing, dirs, entry.name); !made) return made.error();
    } else {
      if (Status s = WriteFileEntry(**stream, target, *root, *existing, dirs, leaf, entry.name, buffer); !s) return s;
    }
    PrintLine("");
  }
  return Status::Ok();
}

}  // namespace rumo::ziparchive
