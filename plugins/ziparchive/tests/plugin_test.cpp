// The "flutter_zip_archive" channel end to end through the real dispatcher:
// argument handling, replies, printed lines, log lines, modes, and that a
// failed operation is answered while the host keeps serving.
#include "plugins/ziparchive/zip_archive_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using rumo::test_kit::ChannelHarness;
using rumo::test_kit::Reply;
using test_kit::Exists;
using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

constexpr const char* kChannel = "flutter_zip_archive";

// A key left out of the list is absent from the map, which is not the same as a key given as
// Value(), a null. The tests below send both, and the plugin treats them differently.
Value Args(std::initializer_list<std::pair<const char*, Value>> entries) {
  ValueMap map;
  for (const auto& [key, value] : entries) map.Set(Value(key), value);
  return Value(std::move(map));
}

class ZipChannelTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls the channel
  // through a harness that did not start.
  void SetUp() override { ASSERT_TRUE(harness_.Init(plugin_)); }

  // Sends each of the three arguments as a string, so an empty password here is given and empty,
  // not absent. Tests of missing or wrongly typed arguments call the harness directly.
  Reply Zip(const std::string& src, const std::string& dest, const std::string& password) {
    return harness_.Call(kChannel, "zip", Args({{"src", src}, {"dest", dest}, {"password", password}}));
  }
  Reply Unzip(const std::string& zip, const std::string& dest, const std::string& password) {
    return harness_.Call(kChannel, "unzip", Args({{"zip", zip}, {"dest", dest}, {"password", password}}));
  }
  // An unencrypted archive with exactly these entries (NAME=CONTENT).
  std::string PythonArchive(const std::vector<std::string>& entries) {
    // The name is fixed, so a second call within one test would replace the first archive.
    const std::string path = tmp_ / "made.zip";
    std::vector<std::string> args = {path};
    args.insert(args.end(), entries.begin(), entries.end());
    auto r = RunPython(test_kit::kPythonWrite, args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in a
    // void function.
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
  }

  // Members are destroyed in reverse order: the harness goes before the plugin it was initialised
  // with, and the temporary directory goes last, after everything that may still use files in it.
  // Keep this order.
  TempDir tmp_;
  ZipArchivePlugin plugin_;
  ChannelHarness harness_;
};

// The ASSERT returns from this helper only; the calling test goes on after it. The code is the
// same "error" for each failure, so the message is what tells causes apart.
void ExpectError(const Reply& r, const std::string& message) {
  ASSERT_TRUE(r.is_error()) << message;
  EXPECT_EQ(r.code, "error");
  EXPECT_EQ(r.message, message);
  EXPECT_TRUE(r.details.is_null());
}

TEST_F(ZipChannelTest, ArgumentThatIsNotAMap) {
  for (const char* method : {"zip", "unzip"}) {
    // Null, a string, a list and an integer: a list is refused like the scalars, although it is a
    // container too.
    for (const Value& args : {Value(), Value("src"), Value(ValueList{Value("a")}), Value(int32_t{3})}) {
      ExpectError(harness_.Call(kChannel, method, args), "invalid arguments");
    }
  }
}

TEST_F(ZipChannelTest, UnzipWithoutArchivePathIsLoggedAndRefused) {
  // A missing "zip" key and an empty path must give the same answer. "dest" is valid in both, so
  // the archive path is the only thing wrong.
  for (const Value& args : {Args({{"dest", tmp_ / "out"}}), Args({{"zip", ""}, {"dest", tmp_ / "out"}})}) {
    // A new capture for each call, so that the count below covers the log of one call and not the
    // sum of both.
    rumo::test_kit::StderrCapture stderr_capture;
    Reply r = harness_.Call(kChannel, "unzip", args);
    const std::string log = stderr_capture.Take();
    ExpectError(r, "invalid zip_src");
    EXPECT_TRUE(log.ends_with("[zip] invalid zip_src\n")) << log;
    // Together with the ends_with check this proves a single line was logged; whatever precedes
    // "[zip]" on that line is left open.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
  EXPECT_FALSE(Exists(tmp_ / "out"));
}

TEST_F(ZipChannelTest, ValueOfAnotherKindFailsTheTaskAndDoesNothing) {
  WriteFile(tmp_ / "file.txt", "x");
  // An integer password, a null source and a boolean destination. The last two cases leave the
  // password out, which is allowed by itself, so the fault lies in the value that is present with
  // the wrong kind.
  const Value cases[] = {
      Args({{"src", tmp_ / "file.txt"}, {"dest", tmp_ / "out.zip"}, {"password", int32_t{5}}}),
      Args({{"src", Value()}, {"dest", tmp_ / "out.zip"}}),
      Args({{"src", tmp_ / "file.txt"}, {"dest", Value(true)}}),
  };
  // Keeps the expected log lines out of the test's own output. The text is dropped: this test
  // fixes the error code, not the wording.
  rumo::test_kit::StderrCapture stderr_capture;
  for (const Value& args : cases) {
    Reply r = harness_.Call(kChannel, "zip", args);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.code, "error");
  }
  // A password that is present but null is refused, whereas
  // ZipWithoutPasswordStillEncryptsWithTheEmptyOne shows that one left out is accepted.
  Reply r = harness_.Call(kChannel, "unzip", Args({{"zip", tmp_ / "x.zip"}, {"dest", tmp_ / "out"}, {"password", Value()}}));
  stderr_capture.Take();
  ASSERT_TRUE(r.is_error());
  EXPECT_FALSE(Exists(tmp_ / "out.zip"));
  EXPECT_FALSE(Exists(tmp_ / "out"));
}

TEST_F(ZipChannelTest, ZipThenUnzipPrintsOneLinePairPerFile) {
  test_kit::MakeDir(tmp_ / "src");
  const std::map<std::string, std::string> files = {
      {"b.txt", "bee"}, {"a.txt", test_kit::TextContent(50'000, 5)}, {".hidden", "h"}};
  for (const auto& [name, content] : files) WriteFile(tmp_ / "src/" + name, content);

  Reply zipped = Zip(tmp_ / "src", tmp_ / "out.zip", "secret");
  ASSERT_TRUE(zipped.is_success()) << zipped.message;
  EXPECT_TRUE(zipped.value.is_null());

  // Started after the zip call, so that only lines printed while unpacking are compared.
  rumo::test_kit::StdoutCapture stdout_capture;
  // The printed paths are joined and cleaned; missing parents are created.
  Reply unzipped = Unzip(tmp_ / "out.zip", tmp_.path() + "//new/./dest/", "secret");
  const std::string printed = stdout_capture.Take();
  ASSERT_TRUE(unzipped.is_success()) << unzipped.message;
  EXPECT_TRUE(unzipped.value.is_null());
  const std::string d = tmp_ / "new/dest";
  // Entries come in byte order of their names: '.' sorts before 'a', so .hidden is first. Each
  // file gives its line and then an empty one, and the path shows neither the doubled slash nor
  // the "./" of the request.
  EXPECT_EQ(printed, "WriteFile " + d + "/.hidden:\n\nWriteFile " + d + "/a.txt:\n\nWriteFile " + d + "/b.txt:\n\n");
  // Comparing whole maps also catches a surplus file, not only a missing or altered one.
  EXPECT_EQ(ReadTree(d), files);
}

TEST_F(ZipChannelTest, ZipWithoutPasswordStillEncryptsWithTheEmptyOne) {
  WriteFile(tmp_ / "report.pdf", "%PDF");
  ASSERT_TRUE(harness_.Call(kChannel, "zip", Args({{"src", tmp_ / "report.pdf"}, {"dest", tmp_ / "o.zip"}})).is_success());
  auto listed = RunPython(test_kit::kPythonList, {tmp_ / "o.zip"});
  // Flags 9 are bit 0 (encrypted, 1) plus bit 3 (data descriptor, 8), and method 8 is deflate. The
  // last line is the entry count.
  EXPECT_EQ(listed.output, "report.pdf 9 8\n1\n");
  rumo::test_kit::StdoutCapture stdout_capture;
  // Leaving the password out here too must match what packing did, so both directions have to
  // default to the same empty password.
  Reply r = harness_.Call(kChannel, "unzip", Args({{"zip", tmp_ / "o.zip"}, {"dest", tmp_ / "out"}}));
  stdout_capture.Take();
  ASSERT_TRUE(r.is_success()) << r.message;
  EXPECT_EQ(ReadFile(tmp_ / "out/report.pdf"), "%PDF");
}

TEST_F(ZipChannelTest, DirectoryEntryThenFileEntry) {
  const std::string archive = PythonArchive({"docs/=", "docs/a.txt=alpha"});
  rumo::test_kit::StdoutCapture stdout_capture;
  Reply r = Unzip(archive, tmp_ / "x", "");
  const std::string printed = stdout_capture.Take();
  ASSERT_TRUE(r.is_success()) << r.message;
  // The first newline belongs to "docs/": a directory entry prints only the empty line, while a
  // file prints its "WriteFile" line before it.
  EXPECT_EQ(printed, "\nWriteFile " + (tmp_ / "x/docs/a.txt") + ":\n\n");
  EXPECT_EQ(ReadFile(tmp_ / "x/docs/a.txt"), "alpha");
}

TEST_F(ZipChannelTest, FileEntryWithoutItsDirectoryMakesIt) {
  const std::string archive = PythonArchive({"docs/a.txt=alpha"});
  rumo::test_kit::StdoutCapture stdout_capture;
  Reply r = Unzip(archive, tmp_ / "x", "");
  const std::string printed = stdout_capture.Take();
  ASSERT_TRUE(r.is_success()) << r.message;
  // No leading newline here, unlike the test above: a directory made because a file needs it has
  // no entry and prints nothing.
  EXPECT_EQ(printed, "WriteFile " + (tmp_ / "x/docs/a.txt") + ":\n\n");
  EXPECT_EQ(ReadFile(tmp_ / "x/docs/a.txt"), "alpha");
}

TEST_F(ZipChannelTest, AFileThatCannotBeWrittenIsAnsweredAfterItsLine) {
  const std::string archive = PythonArchive({"docs/a.txt=alpha"});
  test_kit::MakeDir(tmp_ / "x/docs/a.txt");  // a directory in the file's place
  rumo::test_kit::StdoutCapture stdout_capture;
  rumo::test_kit::StderrCapture stderr_capture;
  Reply r = Unzip(archive, tmp_ / "x", "");
  const std::string printed = stdout_capture.Take();
  const std::string log = stderr_capture.Take();
  const std::string text = "open " + (tmp_ / "x/docs/a.txt") + ": Is a directory";
  ExpectError(r, text);
  // The entry was read before writing failed, so its line is printed.
  EXPECT_TRUE(printed.starts_with("WriteFile " + (tmp_ / "x/docs/a.txt") + ":\n")) << printed;
  EXPECT_NE(log.find(text), std::string::npos) << log;
  // Only the directory made by the test remains, so neither a partial nor a temporary file was
  // left and the obstacle was not removed.
  EXPECT_EQ(test_kit::ListTree(tmp_ / "x"), (std::vector<std::string>{"docs", "docs/a.txt"}));
}

TEST_F(ZipChannelTest, ArchiveWithoutEntries) {
  test_kit::MakeDir(tmp_ / "empty");
  ASSERT_TRUE(Zip(tmp_ / "empty", tmp_ / "e.zip", "pw").is_success());
  rumo::test_kit::StdoutCapture stdout_capture;
  // The destination is created although no entry asks for it, and the call succeeds without
  // printing.
  Reply r = Unzip(tmp_ / "e.zip", tmp_ / "out", "pw");
  EXPECT_EQ(stdout_capture.Take(), "");
  EXPECT_TRUE(r.is_success());
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "out"));
}

TEST_F(ZipChannelTest, ZipFailuresAreAnsweredAndLeaveDestAsItWas) {
  WriteFile(tmp_ / "old.zip", "old archive content");
  test_kit::MakeDir(tmp_ / "src/sub");
  WriteFile(tmp_ / "src/a.txt", "a");
  // The captures span all four calls, and the checks wait until both have been taken, so a failed
  // check does not end the test in the middle of a capture.
  rumo::test_kit::StderrCapture stderr_capture;
  rumo::test_kit::StdoutCapture stdout_capture;
  // Three causes of failure: no source, no parent directory for the archive, and a directory where
  // the archive should go. Packing does not create missing parents, although unpacking does.
  Reply missing = Zip(tmp_ / "missing", tmp_ / "old.zip", "pw");
  Reply no_parent = Zip(tmp_ / "src/a.txt", tmp_ / "nowhere/a.zip", "pw");
  Reply into_directory = Zip(tmp_ / "src/a.txt", tmp_ / "src", "pw");
  // A directory that holds a sub-directory packs.
  Reply subdir = Zip(tmp_ / "src", tmp_ / "sub.zip", "pw");
  stdout_capture.Take();
  const std::string log = stderr_capture.Take();

  ExpectError(missing, "stat " + (tmp_ / "missing") + ": No such file or directory");
  // The missing source must be noticed before the destination is replaced, or the old archive
  // would be lost.
  EXPECT_EQ(ReadFile(tmp_ / "old.zip"), "old archive content");
  ExpectError(no_parent, "open " + (tmp_ / "nowhere/a.zip") + ": No such file or directory");
  ExpectError(into_directory, "open " + (tmp_ / "src") + ": Is a directory");
  EXPECT_NE(log.find(missing.message), std::string::npos);
  EXPECT_NE(log.find(no_parent.message), std::string::npos);
  ASSERT_TRUE(subdir.is_success()) << subdir.message;
  // The directory entry "sub/" has the same flags and method as the file: 9 is encrypted plus data
  // descriptor, 8 is deflate.
  EXPECT_EQ(RunPython(test_kit::kPythonList, {tmp_ / "sub.zip"}).output, "a.txt 9 8\nsub/ 9 8\n2\n");
  // Nothing but the archives was left beside them.
  EXPECT_EQ(test_kit::ListTree(tmp_.path()),
            (std::vector<std::string>{"old.zip", "src", "src/a.txt", "src/sub", "sub.zip"}));
}

TEST_F(ZipChannelTest, FailedUnzipIsAnsweredWhileOtherCallsAreServed) {
  WriteFile(tmp_ / "data.txt", test_kit::TextContent(2'000'000, 8));
  ASSERT_TRUE(Zip(tmp_ / "data.txt", tmp_ / "good.zip", "right").is_success());
  std::string damaged = ReadFile(tmp_ / "good.zip");
  // An end record without a comment takes 22 bytes, so cutting 30 removes it whole together with 8
  // bytes before it.
  damaged.resize(damaged.size() - 30);  // the end record is gone
  WriteFile(tmp_ / "damaged.zip", damaged);

  rumo::test_kit::StderrCapture stderr_capture;
  rumo::test_kit::StdoutCapture stdout_capture;
  // A fixed wrong password would pass the one-byte check about once in 256 archives and then fail
  // later with another message. This one is chosen to be refused for this archive.
  const std::string wrong = test_kit::RejectedPassword(tmp_ / "good.zip");
  // All three calls are issued before any reply is awaited, so the two failing ones can overlap
  // the good one. Each has its own destination, which keeps their results apart.
  auto bad_password = harness_.CallAsync(kChannel, "unzip",
                                         Args({{"zip", tmp_ / "good.zip"}, {"dest", tmp_ / "o1"}, {"password", wrong}}));
  auto truncated = harness_.CallAsync(kChannel, "unzip",
                                      Args({{"zip", tmp_ / "damaged.zip"}, {"dest", tmp_ / "o2"}, {"password", "right"}}));
  auto good = harness_.CallAsync(kChannel, "unzip",
                                 Args({{"zip", tmp_ / "good.zip"}, {"dest", tmp_ / "o3"}, {"password", "right"}}));
  Reply r1 = bad_password.get(), r2 = truncated.get(), r3 = good.get();
  // A new call after both failures, to show that the channel still works.
  Reply after = Zip(tmp_ / "data.txt", tmp_ / "again.zip", "pw");
  stdout_capture.Take();
  const std::string log = stderr_capture.Take();

  ExpectError(r1, "zip: incorrect password");
  ExpectError(r2, "zip: not a valid zip file");
  EXPECT_TRUE(r3.is_success()) << r3.message;
  EXPECT_TRUE(after.is_success()) << after.message;
  EXPECT_EQ(ReadFile(tmp_ / "o3/data.txt"), ReadFile(tmp_ / "data.txt"));
  // Only the file must be absent; whether the directory o1 was made is not checked.
  EXPECT_FALSE(Exists(tmp_ / "o1/data.txt"));
  EXPECT_NE(log.find(r1.message), std::string::npos) << log;
  EXPECT_NE(log.find("zip: not a valid zip file"), std::string::npos) << log;
}

TEST_F(ZipChannelTest, UnpackedModesFollowTheUmask) {
  const std::string archive = PythonArchive({"dir/=", "dir/f.txt=f", "top.txt=t"});
  // The umask belongs to the whole process, so it applies whichever thread unpacks. It is set to a
  // known value to make the modes independent of the environment, and put back before the first
  // ASSERT, which could otherwise leave it changed for later tests.
  const mode_t old = ::umask(022);
  rumo::test_kit::StdoutCapture stdout_capture;
  Reply r = Unzip(archive, tmp_ / "out", "");
  stdout_capture.Take();
  ::umask(old);
  ASSERT_TRUE(r.is_success()) << r.message;
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps the permissions with set-id and sticky bits.
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(tmp_ / "out"), 0755u);
  EXPECT_EQ(mode(tmp_ / "out/dir"), 0755u);
  // Files get the same mode as directories, execute bits included: 0777 with 022 removed is 0755.
  // Creation with 0666 would give 0644 and fail here.
  EXPECT_EQ(mode(tmp_ / "out/dir/f.txt"), 0755u);
  EXPECT_EQ(mode(tmp_ / "out/top.txt"), 0755u);
}

}  // namespace
}  // namespace rumo::ziparchive
