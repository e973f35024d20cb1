// The temporary archives of zips: those in flight are removed when the host
// shuts down, and those that earlier runs left beside "dest" when a zip to
// that directory starts; nothing else is touched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/temporaries_in_flight.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "shell/base/unique_fd.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ListTree;
using test_kit::MakeDir;
using test_kit::TempDir;
using test_kit::WriteFile;

namespace fs = std::filesystem;

constexpr const char* kPrefix = ".zip-";

UniqueFd OpenDir(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd.valid()) << path;
  return fd;
}

// The names in `dir`, sorted (links named, not followed).
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the times of `path` (not of a link's target) an hour back: older
// than this test program.
void MakeOld(const std::string& path) {
  timespec old[2];
  ::clock_gettime(CLOCK_REALTIME, &old[0]);
  old[0].tv_sec -= 3600;
  old[1] = old[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(TemporariesInFlight, RemoveAllRemovesWhatIsInFlightAndRefusesMore) {
  TempDir tmp;
  UniqueFd dir = OpenDir(tmp.path());
  TemporariesInFlight in_flight;
  auto kept = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "a.zip");
  auto renamed = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "b.zip");
  auto finished = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "c.zip");
  ASSERT_TRUE(kept && renamed && finished);
  EXPECT_TRUE(IsTemporaryName(kept->name(), kPrefix)) << kept->name();
  // One took its archive's place while in flight; one finished and left.
  ASSERT_EQ(::renameat(dir.get(), renamed->name().c_str(), dir.get(), "b.zip"), 0);
  ASSERT_EQ(::renameat(dir.get(), finished->name().c_str(), dir.get(), "c.zip"), 0);
  { auto gone = std::move(*finished); }

  in_flight.RemoveAll();
  EXPECT_EQ(ListTree(tmp.path()), (std::vector<std::string>{"b.zip", "c.zip"}));
  auto late = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "d.zip");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "open " + (tmp / "d.zip") + ": the host is shutting down");
  EXPECT_EQ(ListTree(tmp.path()), (std::vector<std::string>{"b.zip", "c.zip"}));
}

TEST(TemporariesInFlight, RemoveAllWhileTemporariesAreMadeLeavesNone) {
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  TempDir tmp;
  UniqueFd dir = OpenDir(tmp.path());
  TemporariesInFlight in_flight;
  std::atomic<int> made{0};
  std::vector<std::vector<TemporariesInFlight::Temporary>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto temporary = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "x.zip");
        if (!temporary) return;
        held[t].push_back(std::move(*temporary));
        ++made;
      }
    });
  }
  while (made.load() == 0) std::this_thread::yield();
  in_flight.RemoveAll();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ListTree(tmp.path()), std::vector<std::string>{});
}

TEST(TemporariesInFlight, RemoveStaleLeavesOnesInFlight) {
  TempDir tmp;
  UniqueFd dir = OpenDir(tmp.path());
  TemporariesInFlight in_flight;
  auto temporary = in_flight.Create(dir.get(), kPrefix, 0666, tmp / "a.zip");
  ASSERT_TRUE(temporary);
  MakeOld(tmp / temporary->name());
  in_flight.RemoveStale(dir.get(), kPrefix);
  EXPECT_EQ(ListTree(tmp.path()), std::vector<std::string>{temporary->name()});
}

// A zip into a directory removes the temporaries that earlier runs left
// there: regular files of exactly that name, older than the program.
TEST(StaleTemporaries, AZipRemovesOnlyItsOwnLeftFromEarlierRuns) {
  enum class Kind { kFile, kDirectory, kLink };
  struct Case {
    std::string name;
    Kind kind;
    bool old;
    bool removed;
  };
  const Case cases[] = {
      {".zip-0123456789abcdef", Kind::kFile, true, true},
      {".zip-fedcba9876543210", Kind::kFile, false, false},  // made by this run
      {".zip-0123456789ABCDEF", Kind::kFile, true, false},
      {".zip-0123456789abcde", Kind::kFile, true, false},
      {".zip-0123456789abcdef0", Kind::kFile, true, false},
      {".zip-0123456789abcdeg", Kind::kFile, true, false},
      {"x.zip-0123456789abcdef", Kind::kFile, true, false},
      {".unzip-0123456789abcdef", Kind::kFile, true, false},
      {".zip-aaaaaaaaaaaaaaaa", Kind::kDirectory, true, false},
      {".zip-bbbbbbbbbbbbbbbb", Kind::kLink, true, false},
  };
  TempDir tmp;
  MakeDir(tmp / "out");
  MakeDir(tmp / "elsewhere");
  WriteFile(tmp / "src.txt", "packed");
  // In another directory, a stale one stays until a zip goes there.
  WriteFile(tmp / "elsewhere/.zip-0123456789abcdef", "left");
  MakeOld(tmp / "elsewhere/.zip-0123456789abcdef");
  std::vector<std::string> kept = {"new.zip"};
  for (const Case& c : cases) {
    const std::string path = tmp / ("out/" + c.name);
    switch (c.kind) {
      case Kind::kFile: WriteFile(path, "left"); break;
      case Kind::kDirectory: MakeDir(path); break;
      case Kind::kLink: fs::create_symlink(tmp / "src.txt", path); break;
    }
    if (c.old) MakeOld(path);
    if (!c.removed) kept.push_back(c.name);
  }
  std::sort(kept.begin(), kept.end());

  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = PackArchive(tmp / "src.txt", tmp / "out/new.zip", "pw");
  stdout_capture.Take();
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(Names(tmp / "out"), kept);
  EXPECT_TRUE(test_kit::Exists(tmp / "elsewhere/.zip-0123456789abcdef"));
}

}  // namespace
}  // namespace rumo::ziparchive
