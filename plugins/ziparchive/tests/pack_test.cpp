// "zip" of whole trees, and what a failed "zip" leaves: the tree below a
// directory read back by Info-ZIP unzip and Python's zipfile, files that
// are neither regular files nor directories left out without being opened,
// and the archive at "dest" kept as it was when packing fails (a full disk
// included, on a small tmpfs).
#include "plugins/ziparchive/pack.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/unpack.h"
#include "shell/base/unique_fd.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ListTree;
using test_kit::MakeDir;
using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

constexpr const char* kUnzip = "/usr/bin/unzip";

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

// A listening Unix socket bound at `path`; the file stays after it closes.
void MakeSocket(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_TRUE(fd.valid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
}

Status Pack(const std::string& src, const std::string& dest, std::string* printed = nullptr) {
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = PackArchive(src, dest, "pw");
  const std::string out = stdout_capture.Take();
  if (printed) *printed = out;
  return s;
}

class PackTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names chosen so that the order of whole paths differs from a walk
    // that sorts each directory on its own: "a.txt" < "a/b.txt" < "a-b"
    // would be wrong, '-' < '.' < '/'.
    files_ = {{".hidden", "h"},
              {"a-b", "dash"},
              {"a.txt", test_kit::TextContent(40'000, 41)},
              {"a/b.txt", "in a"},
              {"b.txt", ""},
              {"sub/file.txt", "sub file"},
              {"sub/deeper/x.bin", test_kit::RandomContent(70'000, 42)},
              {"link.txt", "the link's target"}};
    for (const auto& [name, content] : files_) {
      if (name == "link.txt") continue;
      std::filesystem::create_directories(std::filesystem::path(src_ + "/" + name).parent_path());
      WriteFile(src_ + "/" + name, content);
    }
    WriteFile(tmp_ / "outside.txt", "the link's target");
    std::filesystem::create_symlink(tmp_ / "outside.txt", src_ + "/link.txt");
    MakeDir(src_ + "/empty");
    MakeDir(src_ + "/only-special");
    MakeFifo(src_ + "/pipe");
    MakeFifo(src_ + "/only-special/pipe");
    MakeSocket(src_ + "/sub/socket");
    // A link back to a directory above it would never end.
    std::filesystem::create_directory_symlink("..", src_ + "/sub/loop");
  }

  TempDir tmp_;
  const std::string src_ = tmp_ / "src";
  std::map<std::string, std::string> files_;
};

TEST_F(PackTree, EveryFileUnderItsRelativePathInByteOrder) {
  const std::string archive = tmp_ / "tree.zip";
  std::string printed;
  Status s = Pack(src_, archive, &printed);
  ASSERT_TRUE(s) << s.error().message();

  // Directories holding nothing packed are entries of their own; the FIFOs
  // and the socket are left out, each with a line.
  auto listed = RunPython(test_kit::kPythonList, {archive});
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(listed.output,
            ".hidden 9 8\na-b 9 8\na.txt 9 8\na/b.txt 9 8\nb.txt 9 8\nempty/ 9 8\nlink.txt 9 8\nonly-special/ 9 8\n"
            "sub/deeper/x.bin 9 8\nsub/file.txt 9 8\n10\n");
  EXPECT_EQ(printed, "Skipped " + src_ + "/only-special/pipe: not a regular file or directory\n" +
                         "Skipped " + src_ + "/pipe: not a regular file or directory\n" +
                         "Skipped " + src_ + "/sub/loop: a symbolic link to a directory that contains it\n" +
                         "Skipped " + src_ + "/sub/socket: not a regular file or directory\n");

  const std::vector<std::string> tree = {".hidden",       "a",          "a-b",       "a.txt",     "a/b.txt",
                                         "b.txt",         "empty",      "link.txt",  "only-special", "sub",
                                         "sub/deeper",    "sub/deeper/x.bin", "sub/file.txt"};
  auto infozip = RunTool({kUnzip, "-q", "-P", "pw", archive, "-d", tmp_ / "infozip"});
  EXPECT_EQ(infozip.status, 0) << infozip.output;
  EXPECT_EQ(ReadTree(tmp_ / "infozip"), files_);
  EXPECT_EQ(ListTree(tmp_ / "infozip"), tree);

  auto python = RunPython(test_kit::kPythonExtract, {archive, "pw", tmp_ / "python"});
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(ReadTree(tmp_ / "python"), files_);
  EXPECT_EQ(ListTree(tmp_ / "python"), tree);

  rumo::test_kit::StdoutCapture stdout_capture;
  Status unpacked = UnpackArchive(archive, tmp_ / "ours", "pw");
  stdout_capture.Take();
  ASSERT_TRUE(unpacked) << unpacked.error().message();
  EXPECT_EQ(ReadTree(tmp_ / "ours"), files_);
  EXPECT_EQ(ListTree(tmp_ / "ours"), tree);
}

TEST_F(PackTree, AnArchiveWrittenInsideTheTreeIsNotPackedIntoItself) {
  // Twice: the second time the first archive is there, about to be replaced.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Status s = Pack(src_, src_ + "/sub/self.zip");
    ASSERT_TRUE(s) << s.error().message();
    auto listed = RunPython(test_kit::kPythonList, {src_ + "/sub/self.zip"});
    EXPECT_EQ(listed.output.find("self.zip"), std::string::npos) << listed.output;
    EXPECT_TRUE(listed.output.ends_with("\n10\n")) << listed.output;
  }
  // No temporary file stayed beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(src_ + "/sub")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"deeper", "file.txt", "loop", "self.zip", "socket"}));
}

TEST(PackSpecialFile, AFifoGivenAsSrcIsNeverOpened) {
  TempDir tmp;
  MakeFifo(tmp / "pipe");
  WriteFile(tmp / "old.zip", "old archive");
  Status s = Pack(tmp / "pipe", tmp / "old.zip");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "open " + (tmp / "pipe") + ": not a regular file or directory");
  EXPECT_EQ(ReadFile(tmp / "old.zip"), "old archive");
}

// --- What a failed zip leaves -------------------------------------------------

// Every case fails after "dest" was looked at; "dest" keeps its old bytes
// and nothing else appears beside it.
TEST(FailedPack, LeavesDestAsItWas) {
  TempDir tmp;
  MakeDir(tmp / "out");
  WriteFile(tmp / "out/old.zip", "old archive content");
  ::chmod((tmp / "out/old.zip").c_str(), 0640);
  WriteFile(tmp / "file.txt", "x");
  MakeFifo(tmp / "pipe");
  struct Case {
    std::string name, src, error;
  } cases[] = {
      {"missing src", tmp / "missing", "stat " + (tmp / "missing") + ": No such file or directory"},
      {"a FIFO as src", tmp / "pipe", "open " + (tmp / "pipe") + ": not a regular file or directory"},
      {"src below a file", tmp / "file.txt/x", "stat " + (tmp / "file.txt/x") + ": Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = Pack(c.src, tmp / "out/old.zip");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.error);
    EXPECT_EQ(ReadFile(tmp / "out/old.zip"), "old archive content");
    EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{"old.zip"});
  }
  // A zip that succeeds replaces it whole, with the old file's permissions.
  ASSERT_TRUE(Pack(tmp / "file.txt", tmp / "out/old.zip"));
  EXPECT_EQ(ListTree(tmp / "out"), std::vector<std::string>{"old.zip"});
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "out/old.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto listed = RunPython(test_kit::kPythonList, {tmp / "out/old.zip"});
  EXPECT_EQ(listed.output, "file.txt 9 8\n1\n");
}

// A small tmpfs of the test's own, mounted while it lives (root only).
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& path, const char* size) : path_(path) {
    MakeDir(path);
    const std::string options = std::string("size=") + size + ",mode=0755";
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "); this test runs as root";
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FailedPack, AFullDiskLeavesTheOldArchiveAndNoTemporary) {
  TempDir tmp;
  SmallTmpfs disk(tmp / "disk", "1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // An old archive on the small disk, and a source that does not fit.
  MakeDir(tmp / "src");
  WriteFile(tmp / "src/a.txt", "small");
  ASSERT_TRUE(Pack(tmp / "src", tmp / "disk/backup.zip"));
  const std::string old_archive = ReadFile(tmp / "disk/backup.zip");
  WriteFile(tmp / "src/big.bin", test_kit::RandomContent(3 * 1024 * 1024, 43));

  Status s = Pack(tmp / "src", tmp / "disk/backup.zip");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "write " + (tmp / "disk/backup.zip") + ": No space left on device");
  EXPECT_EQ(ReadFile(tmp / "disk/backup.zip"), old_archive);
  EXPECT_EQ(ListTree(tmp / "disk"), std::vector<std::string>{"backup.zip"});
  // The space is given back: the same disk still takes an archive that fits.
  std::filesystem::remove(tmp / "src/big.bin");
  WriteFile(tmp / "src/b.txt", "fits");
  ASSERT_TRUE(Pack(tmp / "src", tmp / "disk/backup.zip"));
  auto listed = RunPython(test_kit::kPythonList, {tmp / "disk/backup.zip"});
  EXPECT_EQ(listed.output, "a.txt 9 8\nb.txt 9 8\n2\n");
}

}  // namespace
}  // namespace rumo::ziparchive
