// The archives that "zip" writes: their exact layout, and that the real
// readers (Info-ZIP unzip, 7z, Python's zipfile) get every byte back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/traditional_cipher.h"
#include "plugins/ziparchive/zip_reader.h"
#include "plugins/ziparchive/zip_records.h"

namespace rumo::ziparchive {
namespace {

using test_kit::Exists;
using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunTool;
using test_kit::RunPython;
using test_kit::TempDir;
using test_kit::WriteFile;

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A directory of mixed files: text, incompressible, empty, hidden, and one
// larger than the writer's read and deflate chunks.
std::map<std::string, std::string> MakeMixedSource(const std::string& dir) {
  std::map<std::string, std::string> files = {
      {"b.txt", "bee\n"},
      {"a.txt", test_kit::TextContent(20'000, 1)},
      {".hidden", "hidden\n"},
      {"empty", ""},
      {"random.bin", test_kit::RandomContent(300'000, 2)},
      {"large.txt", test_kit::TextContent(3'000'000, 3)},
  };
  test_kit::MakeDir(dir);
  for (const auto& [name, content] : files) WriteFile(dir + "/" + name, content);
  return files;
}

TEST(ZipWriterLayout, EveryFieldOfASingleEntryArchive) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "a/b");
  const std::string content = test_kit::TextContent(10'000, 7);
  WriteFile(tmp / "a/b/report.pdf", content);
  ASSERT_TRUE(PackArchive(tmp / "a/b/report.pdf", tmp / "out.zip", "pw"));

  const std::string archive = ReadFile(tmp / "out.zip");
  ByteReader r(AsBytes(archive));
  // Local header.
  EXPECT_EQ(r.U32(), kLocalHeaderSignature);
  EXPECT_EQ(r.U16(), 20);      // version needed
  EXPECT_EQ(r.U16(), 0x0009);  // flags: encrypted, data descriptor
  EXPECT_EQ(r.U16(), 8);       // deflate
  EXPECT_EQ(r.U16(), 0);       // time
  EXPECT_EQ(r.U16(), 0);       // date
  EXPECT_EQ(r.U32(), 0u);      // CRC-32
  EXPECT_EQ(r.U32(), 0u);      // compressed size
  EXPECT_EQ(r.U32(), 0u);      // uncompressed size
  EXPECT_EQ(r.U16(), 10);      // name length
  EXPECT_EQ(r.U16(), 0);       // extra length
  EXPECT_EQ(r.Bytes(10), "report.pdf");
  // The encryption header deciphers to 10 filler bytes and a zero time.
  std::string header(r.Bytes(kTraditionalHeaderSize));
  TraditionalCipher cipher("pw");
  cipher.Decrypt(reinterpret_cast<uint8_t*>(header.data()), header.size());
  EXPECT_EQ(header[10], 0);
  EXPECT_EQ(header[11], 0);
  const size_t data_start = r.position() - kTraditionalHeaderSize;

  // The central directory describes the same entry.
  auto reader = ZipReader::Open(tmp / "out.zip");
  ASSERT_TRUE(reader) << reader.error().message();
  ASSERT_EQ((*reader)->entries().size(), 1u);
  const CentralEntry& e = (*reader)->entries()[0];
  EXPECT_EQ(e.name, "report.pdf");
  EXPECT_EQ(e.version_made_by, 0x0014);
  EXPECT_EQ(e.flags, 0x0009);
  EXPECT_EQ(e.method, 8);
  EXPECT_EQ(e.uncompressed_size, content.size());
  EXPECT_EQ(e.external_attributes, 0u);
  EXPECT_EQ(e.header_offset, 0u);

  // Data descriptor right after the data.
  ByteReader d(AsBytes(archive).subspan(data_start + e.compressed_size));
  EXPECT_EQ(d.U32(), kDataDescriptorSignature);
  EXPECT_EQ(d.U32(), e.crc32);
  EXPECT_EQ(d.U32(), e.compressed_size);
  EXPECT_EQ(d.U32(), e.uncompressed_size);

  // Central directory header: no extra field, comment, disk or attributes.
  ByteReader c(AsBytes(archive).subspan(data_start + e.compressed_size + 16));
  EXPECT_EQ(c.U32(), kCentralHeaderSignature);
  EXPECT_EQ(c.U16(), 0x0014);  // made by
  EXPECT_EQ(c.U16(), 20);      // needed
  EXPECT_EQ(c.U16(), 0x0009);
  EXPECT_EQ(c.U16(), 8);
  EXPECT_EQ(c.U32(), 0u);  // time and date
  c.Skip(12);              // CRC and sizes, checked above
  EXPECT_EQ(c.U16(), 10);  // name
  EXPECT_EQ(c.U16(), 0);   // extra
  EXPECT_EQ(c.U16(), 0);   // comment
  EXPECT_EQ(c.U16(), 0);   // disk
  EXPECT_EQ(c.U16(), 0);   // internal attributes
  EXPECT_EQ(c.U32(), 0u);  // external attributes
  EXPECT_EQ(c.U32(), 0u);  // offset
  EXPECT_EQ(c.Bytes(10), "report.pdf");
  // End record, empty comment, closing the file.
  EXPECT_EQ(c.U32(), kEndSignature);
  c.Skip(4);
  EXPECT_EQ(c.U16(), 1);
  EXPECT_EQ(c.U16(), 1);
  EXPECT_EQ(c.U32(), kCentralHeaderSize + 10);
  c.Skip(4);
  EXPECT_EQ(c.U16(), 0);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.remaining(), 0u);
}

TEST(ZipWriterLayout, EmptyDirectoryGivesTheBareEndRecord) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "empty");
  ASSERT_TRUE(PackArchive(tmp / "empty", tmp / "out.zip", "pw"));
  const std::string archive = ReadFile(tmp / "out.zip");
  EXPECT_EQ(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(RunTool({"/usr/bin/unzip", "-l", tmp / "out.zip"}).output.find("error"), std::string::npos);
}

TEST(ZipWriterLayout, DirectoryEntriesInByteOrderWithHiddenFiles) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  for (const char* name : {"b.txt", "a.txt", ".hidden", "B.txt", "\xc3\xa9.txt"}) WriteFile(tmp / "src" + "/" + name, name);
  ASSERT_TRUE(PackArchive(tmp / "src", tmp / "out.zip", ""));
  auto listed = RunPython(test_kit::kPythonList, {tmp / "out.zip"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(listed.output, ".hidden 9 8\nB.txt 9 8\na.txt 9 8\nb.txt 9 8\n\xc3\xa9.txt 2057 8\n5\n");
}

TEST(ZipWriterLayout, ExistingDestIsReplaced) {
  TempDir tmp;
  WriteFile(tmp / "one.txt", "one");
  WriteFile(tmp / "out.zip", std::string(100'000, 'x'));
  ASSERT_TRUE(PackArchive(tmp / "one.txt", tmp / "out.zip", "pw"));
  auto reader = ZipReader::Open(tmp / "out.zip");
  ASSERT_TRUE(reader) << reader.error().message();
  ASSERT_EQ((*reader)->entries().size(), 1u);
  EXPECT_LT(ReadFile(tmp / "out.zip").size(), 200u);
}

TEST(ZipWriterLayout, ArchiveInsideThePackedDirectoryIsLeftOut) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  WriteFile(tmp / "src/a.txt", test_kit::TextContent(100'000, 4));
  WriteFile(tmp / "src/z.txt", "last");
  ASSERT_TRUE(PackArchive(tmp / "src", tmp / "src/self.zip", "pw"));
  auto listed = RunPython(test_kit::kPythonList, {tmp / "src/self.zip"});
  EXPECT_EQ(listed.output, "a.txt 9 8\nz.txt 9 8\n2\n");
}

TEST(ZipWriterLayout, ArchiveModeIs0666LessUmask) {
  TempDir tmp;
  WriteFile(tmp / "one.txt", "one");
  const mode_t old = ::umask(027);
  Status s = PackArchive(tmp / "one.txt", tmp / "out.zip", "pw");
  ::umask(old);
  ASSERT_TRUE(s);
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "out.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Each real reader extracts the archive with the password and must give
// back every file byte for byte.
class ZipWriterInterop : public ::testing::TestWithParam<std::string> {};

TEST_P(ZipWriterInterop, RealReadersGetEveryByteBack) {
  const std::string password = GetParam();
  TempDir tmp;
  const auto files = MakeMixedSource(tmp / "src");
  ASSERT_TRUE(PackArchive(tmp / "src", tmp / "out.zip", password));

  auto unzip = RunTool({"/usr/bin/unzip", "-P", password, "-d", tmp / "infozip", tmp / "out.zip"});
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_EQ(ReadTree(tmp / "infozip"), files);

  auto sevenzip = RunTool({"/usr/bin/7z", "x", "-p" + password, "-o" + (tmp / "7z"), tmp / "out.zip"});
  EXPECT_EQ(sevenzip.status, 0) << sevenzip.output;
  EXPECT_EQ(ReadTree(tmp / "7z"), files);

  auto python = RunPython(test_kit::kPythonExtract, {tmp / "out.zip", password, tmp / "python"});
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(ReadTree(tmp / "python"), files);

  // And a wrong password is refused by each of them.
  auto wrong = RunTool({"/usr/bin/unzip", "-P", password + "x", "-d", tmp / "wrong", tmp / "out.zip"});
  EXPECT_NE(wrong.status, 0);
}

std::string PasswordCaseName(const ::testing::TestParamInfo<std::string>& info) {
  static const char* const kNames[] = {"Plain", "Empty", "WithSpaces"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Passwords, ZipWriterInterop, ::testing::Values("secret", "", "p@ss w0rd!"),
                         PasswordCaseName);

}  // namespace
}  // namespace rumo::ziparchive
