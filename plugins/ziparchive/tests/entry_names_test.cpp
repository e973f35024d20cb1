// Non-ASCII entry names between "zip"/"unzip" and the other tools: names
// written as UTF-8 carry flag bit 11 so that readers take them as UTF-8
// rather than code page 437, and names from Info-ZIP zip, 7z and Python
// unpack as they were given.
//
// Info-ZIP unzip 6.0 converts the name of every entry made on MS-DOS from
// the OEM code page, whatever bit 11 says; entries with UTF-8 names are
// therefore recorded as made on VFAT (the same attributes).
#include <gtest/gtest.h>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/unpack.h"
#include "plugins/ziparchive/utf8_names.h"
#include "plugins/ziparchive/zip_reader.h"
#include "plugins/ziparchive/zip_records.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

struct NameCase {
  const char* what;
  std::string name;
  bool utf8;       // well-formed UTF-8
  uint16_t flags;  // what the writer gives it
};

const NameCase kNames[] = {
    {"ASCII", "report.pdf", true, 0x0009},
    {"ASCII with controls and DEL", std::string("a\x01\x7f", 3), true, 0x0009},
    {"empty", "", true, 0x0009},
    {"two-byte", "r\xc3\xa9sum\xc3\xa9.txt", true, 0x0809},
    {"three-byte", "\xe6\x97\xa5\xe6\x9c\xac.txt", true, 0x0809},
    {"four-byte", "\xf0\x9f\x93\x84.txt", true, 0x0809},
    {"highest code point", "\xf4\x8f\xbf\xbf", true, 0x0809},
    {"Latin-1", "r\xe9sum\xe9.txt", false, 0x0009},
    {"stray continuation byte", "a\x80", false, 0x0009},
    {"truncated sequence", "a\xc3", false, 0x0009},
    {"truncated in the middle", "\xe6\x97.txt", false, 0x0009},
    {"overlong slash", "\xc0\xaf", false, 0x0009},
    {"overlong three-byte", "\xe0\x80\xaf", false, 0x0009},
    {"overlong four-byte", "\xf0\x80\x80\xaf", false, 0x0009},
    {"surrogate", "\xed\xa0\x80", false, 0x0009},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false, 0x0009},
    {"lead byte 0xF5", "\xf5\x80\x80\x80", false, 0x0009},
    {"lead byte 0xFF", "\xff", false, 0x0009},
};

TEST(EntryNames, Utf8FlagOnlyForNonAsciiUtf8) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsWellFormedUtf8(c.name), c.utf8);
    EXPECT_EQ(WriterFlags(c.name), c.flags);

    // Local and central header carry the same flags.
    std::vector<uint8_t> local, central;
    AppendLocalHeader(local, c.name);
    AppendCentralHeader(central, {c.name, 0, 12, 0, 0});
    EXPECT_EQ(ByteReader(std::span(local).subspan(6)).U16(), c.flags);
    ByteReader r(central);
    auto parsed = ParseCentralHeader(r);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->flags, c.flags);
    EXPECT_EQ(parsed->version_made_by, (c.flags & 0x0800) ? 0x0E14 : 0x0014);
    EXPECT_EQ(parsed->name, c.name);
  }
}

TEST(EntryNames, AsciiNamesKeepTheirBytes) {
  TempDir tmp;
  WriteFile(tmp / "a.txt", "a");
  ASSERT_TRUE(PackArchive(tmp / "a.txt", tmp / "out.zip", "pw"));
  const std::string bytes = ReadFile(tmp / "out.zip");
  EXPECT_EQ(bytes.substr(0, 8), std::string("PK\x03\x04\x14\x00\x09\x00", 8));
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  EXPECT_EQ(bytes.substr(central, 10), std::string("PK\x01\x02\x14\x00\x14\x00\x09\x00", 10));
}

const std::map<std::string, std::string> kFiles = {
    {"r\xc3\xa9sum\xc3\xa9.txt", "curriculum vitae"},
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "nihongo"},
    {"plain.txt", "ascii"},
};

// "zip" writes them; Python and 7z read the same names back.
TEST(EntryNames, OtherToolsReadTheNamesZipWrites) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  for (const auto& [name, content] : kFiles) WriteFile(tmp / "src/" + name, content);
  ASSERT_TRUE(PackArchive(tmp / "src", tmp / "out.zip", "pw"));

  auto listed = RunPython(test_kit::kPythonList, {tmp / "out.zip"});
  EXPECT_EQ(listed.output, "plain.txt 9 8\nr\xc3\xa9sum\xc3\xa9.txt 2057 8\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt 2057 8\n3\n");
  auto python = RunPython(test_kit::kPythonExtract, {tmp / "out.zip", "pw", tmp / "python"});
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(ReadTree(tmp / "python"), kFiles);

  auto sevenzip = RunTool({"/usr/bin/7z", "x", "-ppw", "-o" + (tmp / "7z"), tmp / "out.zip"});
  EXPECT_EQ(sevenzip.status, 0) << sevenzip.output;
  EXPECT_EQ(ReadTree(tmp / "7z"), kFiles);

  auto infozip = RunTool({"/usr/bin/unzip", "-q", "-P", "pw", tmp / "out.zip", "-d", tmp / "infozip"});
  EXPECT_EQ(infozip.status, 0) << infozip.output;
  EXPECT_EQ(ReadTree(tmp / "infozip"), kFiles);
}

// Info-ZIP zip (the names' bytes, unflagged), 7z and Python (flagged)
// write them; "unzip" writes files of the same names.
TEST(EntryNames, UnzipKeepsTheNamesOtherToolsWrite) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  std::vector<std::string> args = {tmp / "python.zip"};
  std::vector<std::string> names;
  for (const auto& [name, content] : kFiles) {
    WriteFile(tmp / "src/" + name, content);
    args.push_back(name + "=" + content);
    names.push_back(name);
  }
  auto python = RunPython(test_kit::kPythonWrite, args);
  ASSERT_EQ(python.status, 0) << python.output;
  const std::vector<std::vector<std::string>> makers = {
      {"/usr/bin/zip", "-q", "-P", "pw", tmp / "infozip.zip"},
      {"/usr/bin/7z", "a", "-tzip", "-ppw", tmp / "7z.zip"},
  };
  for (std::vector<std::string> argv : makers) {
    argv.insert(argv.end(), names.begin(), names.end());
    auto made = RunTool(argv, tmp / "src");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  for (const char* archive : {"python.zip", "infozip.zip", "7z.zip"}) {
    SCOPED_TRACE(archive);
    const std::string out = tmp / (std::string("out") + archive);
    rumo::test_kit::StdoutCapture stdout_capture;
    Status s = UnpackArchive(tmp / archive, out, "pw");
    stdout_capture.Take();
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(ReadTree(out), kFiles);
  }
}

}  // namespace
}  // namespace rumo::ziparchive
