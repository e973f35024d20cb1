// ZIP archives as a user or a download may hand them to "unzip": the reader
// first reads every entry's data on its own, then the archive is unpacked
// into a scratch destination with the password "pw".
//
// Checks: an entry stream that ends without error produced exactly the size
// its header gives; unpacking creates nothing in the three directories above
// the destination (watched with inotify, so even a file that existed only
// for a moment counts); after it, the destination holds only the entries'
// own paths and their parent directories, no symbolic link and no
// temporary file. The destination is wiped after every input.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugins/ziparchive/unpack.h"
#include "plugins/ziparchive/zip_paths.h"
#include "plugins/ziparchive/zip_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;
using namespace rumo::ziparchive;

namespace {

constexpr const char* kPassword = "pw";

// scratch/a/b/dest, with the archive at scratch/archive.zip. Removed with
// everything in it when the process ends.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "rumo-fuzz-zip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    fs::create_directories(root_ / "a" / "b");
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) std::abort();
    for (const fs::path& dir : {root_, root_ / "a", root_ / "a" / "b"}) {
      if (::inotify_add_watch(inotify_, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) std::abort();
    }
  }
  ~Scratch() {
    ::close(inotify_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path archive() const { return root_ / "archive.zip"; }
  fs::path dest() const { return root_ / "a" / "b" / "dest"; }

  // The names created in the watched directories since the last call.
  std::vector<std::string> Created() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n <= 0) return names;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        names.emplace_back(event->len > 0 ? event->name : "");
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  fs::path root_;
  int inotify_ = -1;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void WriteArchive(const fs::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// Reads every entry through the reader alone, as far as each one goes.
void ReadEntries(const ZipReader& reader) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (const CentralEntry& entry : reader.entries()) {
    auto stream = reader.OpenEntry(entry, kPassword);
    if (!stream) continue;
    uint64_t produced = 0;
    for (;;) {
      auto n = (*stream)->Read(buffer.data(), buffer.size());
      if (!n) break;
      if (*n == 0) {
        FUZZ_CHECK(produced == entry.uncompressed_size, "entry \"%s\" ended after %llu of %llu bytes",
                   entry.name.c_str(), static_cast<unsigned long long>(produced),
                   static_cast<unsigned long long>(entry.uncompressed_size));
        break;
      }
      produced += *n;
      FUZZ_CHECK(produced <= entry.uncompressed_size, "entry \"%s\" gave more than its %llu bytes",
                 entry.name.c_str(), static_cast<unsigned long long>(entry.uncompressed_size));
    }
  }
}

// The paths below the destination the entries may account for: each
// entry's target and every directory above it.
std::set<std::string> AllowedPaths(const ZipReader& reader, const std::string& root) {
  std::set<std::string> allowed;
  for (const CentralEntry& entry : reader.entries()) {
    std::string target = JoinPath(root, entry.name);
    while (target.size() > root.size() && IsWithin(root, target)) {
      allowed.insert(target);
      target = target.substr(0, target.rfind('/'));
    }
  }
  return allowed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch& scratch = TheScratch();
  WriteArchive(scratch.archive(), data, size);
  (void)scratch.Created();

  auto reader = ZipReader::Open(scratch.archive());
  if (reader) ReadEntries(**reader);

  const std::string dest = scratch.dest().string();
  (void)UnpackArchive(scratch.archive(), dest, kPassword);

  for (const std::string& name : scratch.Created()) {
    FUZZ_CHECK(name == "dest", "unzip created \"%s\" outside its destination", name.c_str());
  }
  if (fs::exists(scratch.dest())) {
    const std::string root = rumo::CleanPath(dest);
    std::set<std::string> allowed;
    if (reader) allowed = AllowedPaths(**reader, root);
    for (const auto& item : fs::recursive_directory_iterator(scratch.dest())) {
      FUZZ_CHECK(!item.is_symlink() && allowed.contains(item.path().string()),
                 "unzip left \"%s\" in its destination", item.path().c_str());
    }
    fs::remove_all(scratch.dest());
  }
  return 0;
}
