// Finding and reading the central directory of archives as other tools
// leave them: more than 65,535 entries behind a wrapped 16-bit count, and
// bytes before the archive (a self-extracting stub). Each fixture is also
// read by Info-ZIP unzip, Python's zipfile and 7z.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/unpack.h"
#include "plugins/ziparchive/zip_reader.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

// Absolute paths, so that PATH has no say in which tool runs.
constexpr const char* kZip = "/usr/bin/zip";
constexpr const char* kUnzip = "/usr/bin/unzip";
constexpr const char* kSevenZip = "/usr/bin/7z";

// Reads the entry in pieces of up to 4,096 bytes until Read returns 0. A failure is recorded
// without ending the test, since ASSERT macros cannot be used in a function that returns a value;
// the caller then gets what was read so far.
std::string ReadEntry(const ZipReader& reader, const CentralEntry& entry, const std::string& password) {
  auto stream = reader.OpenEntry(entry, password);
  EXPECT_TRUE(stream) << stream.error().message();
  if (!stream) return {};
  std::string out;
  uint8_t buffer[4096];
  for (;;) {
    auto n = (*stream)->Read(buffer, sizeof buffer);
    EXPECT_TRUE(n) << n.error().message();
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

// --- A count that wrapped ---------------------------------------------------

constexpr int kManyEntries = 65'540;

// Makes an archive with `entries` headers in its directory and `count` as the recorded number of
// them, so that a test can let the two agree or disagree.
std::string WrappedArchive(const TempDir& tmp, int entries, int count) {
  const std::string path = tmp / "wrapped.zip";
  auto made = RunPython(test_kit::kPythonWrappedCount, {path, std::to_string(entries), std::to_string(count)});
  EXPECT_EQ(made.status, 0) << made.output;
  return path;
}

TEST(WrappedCount, EveryHeaderOfTheDirectoryIsRead) {
  TempDir tmp;
  // 65,540 entries leave 4 in a 16-bit count, because 65,540 - 65,536 = 4.
  const std::string archive = WrappedArchive(tmp, kManyEntries, kManyEntries % 65'536);

  auto reader = ZipReader::Open(archive);
  ASSERT_TRUE(reader) << reader.error().message();
  const auto& entries = (*reader)->entries();
  ASSERT_EQ(entries.size(), size_t{kManyEntries});
  // With 4 recorded, index 4 is the first header past the count, and index 65,539 is the last one.
  EXPECT_EQ(entries[4].name, "f00004");
  EXPECT_EQ(entries.back().name, "f65539");
  EXPECT_EQ(ReadEntry(**reader, entries.back(), ""), "last");

  // The other readers see all of them too.
  auto python = RunPython("import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))", {archive});
  EXPECT_EQ(python.output, "65540\n");
  auto listed = RunTool({kUnzip, "-l", archive});
  EXPECT_EQ(listed.status, 0) << listed.output.substr(listed.output.size() - 500);
  EXPECT_TRUE(listed.output.ends_with(" 65540 files\n")) << listed.output.substr(listed.output.size() - 500);
  auto tested = RunTool({kSevenZip, "t", archive});
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_NE(tested.output.find("Files: 65540"), std::string::npos) << tested.output;
}

TEST(WrappedCount, UnpackWritesTheEntriesPastTheCount) {
  TempDir tmp;
  const std::string archive = WrappedArchive(tmp, kManyEntries, kManyEntries % 65'536);
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = UnpackArchive(archive, tmp / "out", "");
  stdout_capture.Take();
  ASSERT_TRUE(s) << s.error().message();
  size_t files = 0;
  // Counted on disk: an unpacker that believed the recorded count would leave 4 files here.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp / "out")) ++files;
  EXPECT_EQ(files, size_t{kManyEntries});
  EXPECT_EQ(ReadFile(tmp / "out/f65539"), "last");
}

// The recorded count has to equal the number of headers modulo 65,536. Three headers therefore
// need a 3, and 65,540 need a 4, so the 5 in the first case is refused although the directory
// really did wrap.
TEST(WrappedCount, ACountThatDisagreesIsNoValidArchive) {
  struct Case {
    const char* name;
    int entries, count;
  };
  const Case cases[] = {
      {"wrapped, off by one", kManyEntries, kManyEntries % 65'536 + 1},
      {"fewer than the headers", 3, 2},
      {"more than the headers", 3, 4},
      {"none of several", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that the check for f00000 cannot see output from the case
    // before.
    TempDir tmp;
    const std::string archive = WrappedArchive(tmp, c.entries, c.count);
    auto reader = ZipReader::Open(archive);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message(), "zip: not a valid zip file");
    EXPECT_FALSE(UnpackArchive(archive, tmp / "out", ""));
    // The refusal has to come before anything is unpacked, so not even the first entry may be
    // there.
    EXPECT_FALSE(test_kit::Exists(tmp / "out/f00000"));
  }
}

// --- Bytes before the archive -------------------------------------------------

constexpr size_t kPrefixSize = 1'400;

struct PrefixCase {
  const char* name;
  std::vector<std::string> zip_args;  // before the archive path
  const char* password;

  // googletest finds this by argument-dependent lookup and prints the case's name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

// The cases cover enciphered and plain entries, stored ones (-0), and Zip64 records forced on a
// small archive (-fz), so that each form is read with offsets that ignore the stub. An empty
// password goes with the case that has no -P.
const PrefixCase kPrefixCases[] = {
    {"Traditional", {kZip, "-q", "-r", "-P", "pw"}, "pw"},
    {"Plain", {kZip, "-q", "-r"}, ""},
    {"StoredTraditional", {kZip, "-q", "-r", "-0", "-P", "pw"}, "pw"},
    {"Zip64Records", {kZip, "-q", "-r", "-fz", "-P", "pw"}, "pw"},
};

class Prefixed : public ::testing::TestWithParam<PrefixCase> {
 protected:
  // An Info-ZIP archive of a small tree with a stub in front, made the way
  // a self-extracting archive is glued together: the stub, then the
  // archive's bytes unchanged.
  void SetUp() override {
    // One file at the top, one in a subdirectory and one without content. The keys are paths
    // relative to the root, so the map can be compared directly with what ReadTree finds after
    // unpacking.
    files_ = {{"a.txt", test_kit::TextContent(30'000, 31)}, {"dir/b.bin", test_kit::RandomContent(3'000, 32)},
              {"empty", ""}};
    for (const auto& [name, content] : files_) {
      std::filesystem::create_directories(std::filesystem::path(tmp_ / "src/" + name).parent_path());
      WriteFile(tmp_ / "src/" + name, content);
    }
    std::vector<std::string> argv = GetParam().zip_args;
    // The names are relative to src, where zip is run, so the entries get the same paths as the
    // keys of files_.
    argv.insert(argv.end(), {tmp_ / "plain.zip", "a.txt", "dir", "empty"});
    auto made = RunTool(argv, tmp_ / "src");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string stub = "#!/bin/sh\necho 'a self-extracting stub'\nexit 0\n";
    // Pads the 47 bytes of script with 1,353 more to exactly kPrefixSize, which the offset and
    // message checks below count on. The script text must stay shorter than that, or the unsigned
    // subtraction wraps.
    stub += test_kit::RandomContent(kPrefixSize - stub.size(), 33);
    WriteFile(archive_, stub + ReadFile(tmp_ / "plain.zip"));
  }

  TempDir tmp_;
  // Built from tmp_, which must therefore stay declared before it.
  const std::string archive_ = tmp_ / "prefixed.zip";
  std::map<std::string, std::string> files_;
};

TEST_P(Prefixed, UnpacksLikeTheArchiveWithoutPrefix) {
  const std::string password = GetParam().password;
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = UnpackArchive(archive_, tmp_ / "ours", password);
  stdout_capture.Take();
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(ReadTree(tmp_ / "ours"), files_);

  auto reader = ZipReader::Open(archive_);
  ASSERT_TRUE(reader);
  auto plain = ZipReader::Open(tmp_ / "plain.zip");
  ASSERT_TRUE(plain);
  ASSERT_EQ((*reader)->entries().size(), (*plain)->entries().size());
  for (size_t i = 0; i < (*plain)->entries().size(); ++i) {
    // The recorded offsets still count from the archive's own start, so the reader has to add the
    // stub: a header at 0 in plain.zip must be reported at 1,400 here.
    EXPECT_EQ((*reader)->entries()[i].header_offset, (*plain)->entries()[i].header_offset + kPrefixSize);
  }
}

TEST_P(Prefixed, OtherReadersAgree) {
  const std::string password = GetParam().password;
  // Info-ZIP unzip warns about the prefix (status 1) and unpacks.
  auto unzip = RunTool({kUnzip, "-P", password, "-d", tmp_ / "infozip", archive_});
  EXPECT_EQ(unzip.status, 1) << unzip.output;
  // The number is kPrefixSize written out, so the two have to change together.
  EXPECT_NE(unzip.output.find("1400 extra bytes at beginning"), std::string::npos) << unzip.output;
  EXPECT_EQ(ReadTree(tmp_ / "infozip"), files_);

  auto python = RunPython(test_kit::kPythonExtract, {archive_, password, tmp_ / "python"});
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(ReadTree(tmp_ / "python"), files_);

  // 7z takes the value of a switch without a space. -tzip states the format, so that it need not
  // be detected from leading bytes that belong to the stub.
  auto sevenzip = RunTool({kSevenZip, "x", "-tzip", "-p" + password, "-o" + (tmp_ / "7z"), archive_});
  EXPECT_EQ(sevenzip.status, 0) << sevenzip.output;
  EXPECT_EQ(ReadTree(tmp_ / "7z"), files_);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(InfoZip, Prefixed, ::testing::ValuesIn(kPrefixCases),
                         [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// Archives whose recorded offsets are right keep being read from them.
TEST(DirectoryOffsets, RecordedOffsetsThatAreRightAreKept) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  const std::string content = test_kit::TextContent(10'000, 34);
  WriteFile(tmp / "src/a.txt", content);
  ASSERT_EQ(RunTool({kZip, "-q", "-P", "pw", tmp / "plain.zip", "a.txt"}, tmp / "src").status, 0);
  const std::string plain = ReadFile(tmp / "plain.zip");

  // A stub whose length Info-ZIP's -A wrote into every offset.
  WriteFile(tmp / "adjusted.zip", std::string(kPrefixSize, 'x') + plain);
  auto adjusted = RunTool({kZip, "-q", "-A", tmp / "adjusted.zip"});
  ASSERT_EQ(adjusted.status, 0) << adjusted.output;
  // Bytes between the directory and the end record, offsets unchanged.
  const size_t end = plain.size() - 22;
  // Without an archive comment the end record is the last 22 bytes, so the filler lands just
  // before it. The directory now ends 300 bytes short of the end record; a reader that took this
  // gap for the length of a prefix would move each offset by 300 and miss the entry.
  WriteFile(tmp / "gap.zip", plain.substr(0, end) + std::string(300, 'g') + plain.substr(end));

  for (const char* name : {"adjusted.zip", "gap.zip"}) {
    SCOPED_TRACE(name);
    auto reader = ZipReader::Open(tmp / name);
    ASSERT_TRUE(reader) << reader.error().message();
    ASSERT_EQ((*reader)->entries().size(), 1u);
    // Getting the content back shows that the entry's own header was found at the recorded offset,
    // which listing the directory alone would not prove.
    EXPECT_EQ(ReadEntry(**reader, (*reader)->entries()[0], "pw"), content);
  }
}

}  // namespace
}  // namespace rumo::ziparchive
