// A finished archive lasts a power loss: after the temporary archive is
// renamed over "dest", the directory that holds it is synced, so that the
// rename itself is on disk. No test can cut the power, so this program's
// fsync is wrapped to see which files are synced, and when.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "shell/testing/output_capture.h"

namespace {

std::mutex g_observer_mutex;
std::function<void(int)> g_observer;

}  // namespace

// Every fsync of this program, the archive code's included, comes here
// first and then does the real one.
extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  {
    std::lock_guard lock(g_observer_mutex);
    if (g_observer) g_observer(fd);
  }
  return real(fd);
}

namespace rumo::ziparchive {
namespace {

using test_kit::MakeDir;
using test_kit::TempDir;
using test_kit::WriteFile;

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

// A sync of a directory: which one, and which file then had the name that
// the archive ends up under (none: inode 0).
struct DirectorySync {
  FileId directory;
  FileId named;
  bool operator==(const DirectorySync&) const = default;
};

// Records the syncs of directories while it lives.
class SyncRecorder {
 public:
  explicit SyncRecorder(std::string leaf) : leaf_(std::move(leaf)) {
    std::lock_guard lock(g_observer_mutex);
    g_observer = [this](int fd) { Record(fd); };
  }
  ~SyncRecorder() {
    std::lock_guard lock(g_observer_mutex);
    g_observer = nullptr;
  }
  const std::vector<DirectorySync>& syncs() const { return syncs_; }

 private:
  void Record(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    DirectorySync sync{{st.st_dev, st.st_ino}, {}};
    struct stat named {};
    if (::fstatat(fd, leaf_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) sync.named = {named.st_dev, named.st_ino};
    syncs_.push_back(sync);
  }

  std::string leaf_;
  std::vector<DirectorySync> syncs_;
};

TEST(PackSync, TheDirectoryIsSyncedOnceTheArchiveIsInPlace) {
  struct Case {
    std::string name;
    std::string dest;       // relative to the test's directory
    std::string archive;    // where the archive is renamed to
    bool replaces;          // an old archive is there first
  };
  const Case cases[] = {
      {"a new archive", "out/new.zip", "out/new.zip", false},
      {"over an old one", "out/old.zip", "out/old.zip", true},
      {"through a link to a file elsewhere", "links/linked.zip", "target/real.zip", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    MakeDir(tmp / "out");
    MakeDir(tmp / "links");
    MakeDir(tmp / "target");
    WriteFile(tmp / "src.txt", "packed");
    if (c.replaces) WriteFile(tmp / c.archive, "old archive");
    if (c.dest != c.archive) std::filesystem::create_symlink(tmp / c.archive, tmp / c.dest);
    const std::string leaf = std::filesystem::path(c.archive).filename();
    const std::string directory = std::filesystem::path(tmp / c.archive).parent_path();

    std::vector<DirectorySync> syncs;
    {
      SyncRecorder recorder(leaf);
      rumo::test_kit::StdoutCapture stdout_capture;
      Status s = PackArchive(tmp / "src.txt", tmp / c.dest, "pw");
      stdout_capture.Take();
      ASSERT_TRUE(s) << s.error().message();
      syncs = recorder.syncs();
    }
    // The new archive had its name when the directory was synced.
    EXPECT_EQ(syncs, (std::vector<DirectorySync>{{IdOf(directory), IdOf(tmp / c.archive)}}));
    EXPECT_NE(test_kit::ReadFile(tmp / c.archive), "old archive");
  }
}

}  // namespace
}  // namespace rumo::ziparchive
