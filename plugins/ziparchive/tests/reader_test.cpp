// Unpacking archives made by the real archivers (Info-ZIP zip, 7z, Python's
// zipfile): every supported cipher and method, and each failure with its
// error text and nothing written outside the destination.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/unpack.h"
#include "plugins/ziparchive/zip_reader.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ListTree;
using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;
using test_kit::WriteFile;

constexpr const char* kZip = "/usr/bin/zip";
constexpr const char* kSevenZip = "/usr/bin/7z";

// The tree packed by every maker: a directory with a sub-directory, text
// large enough to be deflated, incompressible bytes, a tiny and an empty
// file (7z writes AE-2 for tiny files and AE-1 for the others).
std::map<std::string, std::string> MakeSourceTree(const std::string& dir) {
  // Keys are paths relative to the source directory, the form ReadTree gives for the unpacked
  // tree, so the returned map can be compared with it directly.
  std::map<std::string, std::string> files = {
      {"top.txt", test_kit::TextContent(200'000, 11)},
      {"random.bin", test_kit::RandomContent(70'000, 12)},
      {"tiny", "t"},
      {"empty", ""},
      {"docs/a.txt", test_kit::TextContent(5'000, 13)},
      {"docs/inner/deep.txt", test_kit::TextContent(1'000'000, 14)},
  };
  for (const auto& [name, content] : files) {
    // The map iterates in name order, so "docs/a.txt" comes first and creates both the source
    // directory and docs. For "top.txt" the parent is the source directory itself, where the call
    // does nothing.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    WriteFile(dir + "/" + name, content);
  }
  return files;
}

// Top-level names only: the archiver reaches the files under docs by recursion, which Info-ZIP
// needs "-r" for and 7z does by itself. A new top-level file in MakeSourceTree must be added here
// too, or it is never packed.
const std::vector<std::string> kSourceNames = {"top.txt", "random.bin", "tiny", "empty", "docs"};

// Runs an archiver in the source directory with the source names appended.
void Make(const std::string& src, std::vector<std::string> argv) {
  // The names go last, so the command passed in must already end with the archive path.
  argv.insert(argv.end(), kSourceNames.begin(), kSourceNames.end());
  // Run inside the source directory to keep the entry names relative, as in "docs/a.txt".
  auto result = RunTool(argv, src);
  ASSERT_EQ(result.status, 0) << result.output;
}

struct Maker {
  const char* name;
  std::vector<std::string> args;  // before the archive path

  // GoogleTest finds this by argument-dependent lookup and shows the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const Maker& m, std::ostream* os) { *os << m.name; }
};

// The encrypting makers use "pw", the password the test unpacks with. InfoZipPlain sets none and
// is unpacked with "pw" all the same. "-0" and "-mm=Copy" store without compressing, and "-fz"
// forces ZIP64 records into an archive far too small to need them.
const Maker kMakers[] = {
    {"InfoZipTraditionalDeflate", {kZip, "-q", "-r", "-P", "pw"}},
    {"InfoZipTraditionalStored", {kZip, "-q", "-r", "-0", "-P", "pw"}},
    {"InfoZipPlain", {kZip, "-q", "-r"}},
    {"InfoZipForcedZip64", {kZip, "-q", "-r", "-fz", "-P", "pw"}},
    {"SevenZipAes256Deflate", {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES256"}},
    {"SevenZipAes128Deflate", {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES128"}},
    {"SevenZipAes192Deflate", {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES192"}},
    {"SevenZipAes256Stored", {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES256", "-mm=Copy"}},
    {"SevenZipAes128Stored", {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES128", "-mm=Copy"}},
    {"SevenZipTraditional", {kSevenZip, "a", "-tzip", "-ppw", "-mem=ZipCrypto"}},
};

class UnpackInterop : public ::testing::TestWithParam<Maker> {};

TEST_P(UnpackInterop, UnpacksEveryFileAndDirectory) {
  const Maker& maker = GetParam();
  TempDir tmp;
  const auto files = MakeSourceTree(tmp / "src");
  std::vector<std::string> argv = maker.args;
  argv.push_back(tmp / "archive.zip");
  // The ASSERT inside Make returns from Make only; without this wrapper the test would go on with
  // no archive.
  ASSERT_NO_FATAL_FAILURE(Make(tmp / "src", argv));

  // Neither "out" nor "nested" exists yet, so unpacking has to create both levels.
  Status s = UnpackArchive(tmp / "archive.zip", tmp / "out/nested", "pw");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(ReadTree(tmp / "out/nested"), files);
  const auto paths = ListTree(tmp / "out/nested");
  // The map compared above holds files only, so the directory is looked up in the listing.
  EXPECT_NE(std::find(paths.begin(), paths.end(), "docs/inner"), paths.end());
}

// The names become part of the test names, which GoogleTest limits to letters, digits and
// underscores and requires to be unique. Keep this in mind when adding a maker.
INSTANTIATE_TEST_SUITE_P(Makers, UnpackInterop, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) { return std::string(info.param.name); });

// --- Failures -------------------------------------------------------------

// Byte offset where an entry's data (encryption header included) begins.
uint64_t DataOffset(const std::string& archive, size_t index) {
  auto reader = ZipReader::Open(archive);
  EXPECT_TRUE(reader);
  const CentralEntry& e = (*reader)->entries().at(index);
  // The lengths are taken from the local header, not from the central entry, because the two extra
  // fields of one entry may differ in length.
  const std::string bytes = ReadFile(archive);
  // A local header has 30 fixed bytes, with the name length at 26 and the extra length at 28, both
  // little-endian. For "data.txt" with no extra field the data begins 30 + 8 + 0 = 38 bytes after
  // the header. The casts matter: a length byte of 200 in a signed char is -56, and its sign bits
  // would spoil the OR.
  const auto name_length = static_cast<uint8_t>(bytes[e.header_offset + 26]) |
                           static_cast<uint8_t>(bytes[e.header_offset + 27]) << 8;
  const auto extra_length = static_cast<uint8_t>(bytes[e.header_offset + 28]) |
                            static_cast<uint8_t>(bytes[e.header_offset + 29]) << 8;
  return e.header_offset + 30 + name_length + extra_length;
}

void FlipByte(const std::string& path, uint64_t offset) {
  std::string bytes = ReadFile(path);
  // XOR with a non-zero value changes the byte whatever it was, and the file keeps its length, so
  // all offsets in the archive stay valid. An offset past the end throws from at().
  bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ 0x5a);
  WriteFile(path, bytes);
}

// Archive of one file, made in `dir` by the given archiver command.
std::string MakeSingle(const TempDir& tmp, std::vector<std::string> argv, const std::string& content) {
  // The file is packed from within its own directory, so the entry is named plainly "data.txt",
  // the name the tests look for in the destination.
  test_kit::MakeDir(tmp / "one");
  WriteFile(tmp / "one/data.txt", content);
  const std::string archive = tmp / "one.zip";
  argv.push_back(archive);
  argv.push_back("data.txt");
  auto result = RunTool(argv, tmp / "one");
  // A failure is only recorded here, as the function returns a value. UnpackFailure checks
  // HasFailure() after making its archive and stops there.
  EXPECT_EQ(result.status, 0) << result.output;
  return archive;
}

// Stands for a wrong password that the archive's check byte refuses (see
// test_kit::RejectedPassword).
constexpr const char* kRefusedPassword = "<refused>";

// A plain function pointer is enough for `make`, since a lambda that captures nothing converts to
// it; a case that needs a capture would not compile.
struct FailureCase {
  const char* name;
  // Makes the archive in the sandbox and returns its path.
  std::string (*make)(const TempDir& tmp);
  // Either the password itself or kRefusedPassword, which the test replaces once the archive
  // exists, because which passwords are refused depends on the archive.
  const char* password;
  // Compared as prefixes of the message, so more text may follow.
  std::vector<std::string> texts;  // any one of these

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kText = test_kit::TextContent(100'000, 21);

// Cases for the traditional cipher need kRefusedPassword, since its single check byte lets 1 wrong
// password in 256 through. The WinZip AES verifier has two bytes, so there a fixed "wrong" passes
// only about once in 65,536 archives.
const FailureCase kFailures[] = {
    {"WrongPasswordTraditionalStored",
     [](const TempDir& t) { return MakeSingle(t, {kZip, "-q", "-0", "-P", "right"}, kText); }, kRefusedPassword,
     {"zip: incorrect password"}},
    {"WrongPasswordTraditionalDeflate",
     [](const TempDir& t) { return MakeSingle(t, {kZip, "-q", "-P", "right"}, kText); }, kRefusedPassword,
     {"zip: incorrect password"}},
    {"WrongPasswordTraditionalCrcCheck",
     [](const TempDir& t) { return MakeSingle(t, {kSevenZip, "a", "-tzip", "-pright", "-mem=ZipCrypto"}, kText); },
     kRefusedPassword, {"zip: incorrect password"}},
    {"WrongPasswordAes256",
     [](const TempDir& t) { return MakeSingle(t, {kSevenZip, "a", "-tzip", "-pright", "-mem=AES256"}, kText); },
     "wrong", {"zip: incorrect password"}},
    {"WrongPasswordAes128",
     [](const TempDir& t) { return MakeSingle(t, {kSevenZip, "a", "-tzip", "-pright", "-mem=AES128"}, kText); },
     "wrong", {"zip: incorrect password"}},
    {"CorruptByteTraditionalStored",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kZip, "-q", "-0", "-P", "pw"}, kText);
       // Offset 5000 lies beyond the 12-byte encryption header, so the password is still accepted.
       // The entry is stored, so no inflater can stumble over the damage and only the CRC-32
       // reveals it.
       FlipByte(a, DataOffset(a, 0) + 5000);
       return a;
     },
     "pw", {"zip: checksum error"}},
    {"CorruptBytePlainDeflate",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kZip, "-q"}, kText);
       // A changed deflate byte may break the stream or may still decode to other bytes, which is
       // why two messages are accepted.
       FlipByte(a, DataOffset(a, 0) + 3000);
       return a;
     },
     "", {"zip: checksum error", "zip: corrupt deflate data"}},
    {"CorruptByteAesDeflate",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES256"}, kText);
       // AES-256 data starts with a 16-byte salt and the 2-byte verifier, so offset 3000 hits the
       // ciphertext and the password still verifies. The authentication code covers the
       // ciphertext, and its error must be the one reported, not a deflate error.
       FlipByte(a, DataOffset(a, 0) + 3000);
       return a;
     },
     "pw", {"zip: authentication failed"}},
    {"CorruptByteAesStored",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES128", "-mm=Copy"}, kText);
       // With AES-128 the salt is 8 bytes, so the damage again lies past the verifier; the entry
       // is stored, so inflating plays no part.
       FlipByte(a, DataOffset(a, 0) + 3000);
       return a;
     },
     "pw", {"zip: authentication failed"}},
    {"AesKeyStrengthUnknown",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES256"}, kText);
       std::string bytes = ReadFile(a);
       // The strength byte of every WinZip AES extra field (local and central).
       const std::string tag("\x01\x99\x07\x00", 4);
       // The field is a 2-byte id, 2-byte size, 2-byte version, 2-byte vendor and then the
       // strength, hence p + 8. Strengths 1 to 3 are defined and 4 is not. The tag is built with
       // an explicit length because its last byte is zero, which would otherwise end the string
       // after three bytes.
       for (size_t p = bytes.find(tag); p != std::string::npos; p = bytes.find(tag, p + 1)) bytes[p + 8] = 4;
       WriteFile(a, bytes);
       return a;
     },
     "pw", {"zip: decryption error"}},
    {"TruncatedArchive",
     [](const TempDir& t) {
       auto a = MakeSingle(t, {kZip, "-q", "-P", "pw"}, kText);
       // The central directory and the end record sit at the end of an archive, so half of the
       // file has neither.
       std::filesystem::resize_file(a, std::filesystem::file_size(a) / 2);
       return a;
     },
     "pw", {"zip: not a valid zip file"}},
    {"NotAnArchive",
     [](const TempDir& t) {
       WriteFile(t / "text.zip", kText);
       return t / "text.zip";
     },
     "pw", {"zip: not a valid zip file"}},
    {"UnsupportedMethodBzip2",
     [](const TempDir& t) { return MakeSingle(t, {kSevenZip, "a", "-tzip", "-mm=BZip2"}, kText); }, "",
     {"zip: unsupported compression algorithm"}},
    {"UnsupportedMethodBzip2UnderAes",
     [](const TempDir& t) { return MakeSingle(t, {kSevenZip, "a", "-tzip", "-ppw", "-mem=AES256", "-mm=BZip2"}, kText); },
     "pw", {"zip: unsupported compression algorithm"}},
    {"ClimbsOutWithDots",
     [](const TempDir& t) {
       // With "dest" directly inside the sandbox, "../escaped.txt" would land beside the archive,
       // where the comparison of listings would show it. The harmless ok.txt comes first and may
       // be unpacked.
       auto r = RunPython(test_kit::kPythonWrite, {t / "evil.zip", "ok.txt=fine", "../escaped.txt=evil"});
       EXPECT_EQ(r.status, 0) << r.output;
       return t / "evil.zip";
     },
     "", {"zip: entry name \"../escaped.txt\" leads outside the destination directory"}},
    {"ClimbsOutOfANestedDirectory",
     [](const TempDir& t) {
       // From the destination, "sub" goes one level down, the first ".." returns to it and the
       // second leaves it. A check that looks only at the beginning of the name would miss this.
       auto r = RunPython(test_kit::kPythonWrite, {t / "evil.zip", "sub/=", "sub/../../escaped.txt=evil"});
       EXPECT_EQ(r.status, 0) << r.output;
       return t / "evil.zip";
     },
     "", {"zip: entry name \"sub/../../escaped.txt\" leads outside the destination directory"}},
    {"AbsoluteName",
     [](const TempDir& t) {
       // A leading slash is an error in itself; the name is not taken as relative to the
       // destination.
       auto r = RunPython(test_kit::kPythonWrite, {t / "evil.zip", "/escaped.txt=evil"});
       EXPECT_EQ(r.status, 0) << r.output;
       return t / "evil.zip";
     },
     "", {"zip: entry name \"/escaped.txt\" leads outside the destination directory"}},
};

class UnpackFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnpackFailure, GivesTheErrorTextAndWritesNothingOutsideDest) {
  const FailureCase& c = GetParam();
  TempDir sandbox;
  const std::string archive = c.make(sandbox);
  // Stops if `make` recorded a failure, since an archive that was not made properly could fail to
  // unpack for the wrong reason.
  ASSERT_FALSE(HasFailure());
  // Taken after the archive is made, so that the archive and its source file do not count as new.
  auto before = ListTree(sandbox.path());
  // The string_view makes this a comparison of characters; two `const char*` would be compared by
  // address.
  const std::string password =
      c.password == std::string_view(kRefusedPassword) ? test_kit::RejectedPassword(archive) : c.password;

  Status s = UnpackArchive(archive, sandbox / "dest", password);
  ASSERT_FALSE(s);
  bool matched = false;
  for (const std::string& text : c.texts) matched |= s.error().message().starts_with(text);
  EXPECT_TRUE(matched) << s.error().message();

  // Only "dest" (and what lies in it) is new.
  auto after = ListTree(sandbox.path());
  std::vector<std::string> added;
  // set_difference needs both ranges sorted in the same order, so this relies on ListTree
  // returning sorted paths.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  // The slash in "dest/" matters: without it a sibling such as "dest2" would pass as lying inside.
  for (const std::string& path : added) EXPECT_TRUE(path == "dest" || path.starts_with("dest/")) << path;
  // A failed entry leaves no file, not even a partial or temporary one.
  if (test_kit::Exists(sandbox / "dest")) {
    for (const std::string& path : ListTree(sandbox / "dest")) {
      EXPECT_NE(path, "data.txt");
      EXPECT_FALSE(path.starts_with(".unzip-")) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpackFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Unpack, EntriesBeforeAFailedOneStayOnDisk) {
  TempDir tmp;
  test_kit::MakeDir(tmp / "src");
  WriteFile(tmp / "src/first.txt", "plain entry");
  WriteFile(tmp / "src/second.txt", kText);
  // The second zip command adds to the archive made by the first, which gives a plain entry
  // followed by an enciphered one. That order is what the test depends on.
  ASSERT_EQ(RunTool({kZip, "-q", tmp / "mixed.zip", "first.txt"}, tmp / "src").status, 0);
  ASSERT_EQ(RunTool({kZip, "-q", "-0", "-P", "right", tmp / "mixed.zip", "second.txt"}, tmp / "src").status, 0);

  Status s = UnpackArchive(tmp / "mixed.zip", tmp / "dest", test_kit::RejectedPassword(tmp / "mixed.zip"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "zip: incorrect password");
  EXPECT_EQ(ReadFile(tmp / "dest/first.txt"), "plain entry");
  EXPECT_EQ(ListTree(tmp / "dest"), std::vector<std::string>{"first.txt"});
}

TEST(Unpack, FailedEntryLeavesAnExistingFileUntouched) {
  TempDir tmp;
  const std::string archive = MakeSingle(tmp, {kZip, "-q", "-0", "-P", "right"}, kText);
  test_kit::MakeDir(tmp / "dest");
  WriteFile(tmp / "dest/data.txt", "old content");
  // A plain "wrong" will do here: if it passes the check byte by chance, the stored content
  // deciphers to garbage and fails its checksum. Only the failure is asserted, not its text.
  ASSERT_FALSE(UnpackArchive(archive, tmp / "dest", "wrong"));
  // In either case data.txt must not be touched until the entry has been read and verified in
  // full.
  EXPECT_EQ(ReadFile(tmp / "dest/data.txt"), "old content");
  EXPECT_EQ(ListTree(tmp / "dest"), std::vector<std::string>{"data.txt"});
}

TEST(Unpack, ExistingFilesAreOverwritten) {
  TempDir tmp;
  const std::string archive = MakeSingle(tmp, {kZip, "-q", "-P", "pw"}, kText);
  test_kit::MakeDir(tmp / "dest");
  // The old file is longer than the new content, 500,000 bytes against 100,000, so writing over it
  // without truncating would leave a tail and fail the comparison.
  WriteFile(tmp / "dest/data.txt", std::string(500'000, 'o'));
  ASSERT_TRUE(UnpackArchive(archive, tmp / "dest", "pw"));
  EXPECT_EQ(ReadFile(tmp / "dest/data.txt"), kText);
}

TEST(Unpack, SymbolicLinkAtTheTargetIsReplacedNotFollowed) {
  TempDir tmp;
  const std::string archive = MakeSingle(tmp, {kZip, "-q", "-P", "pw"}, kText);
  WriteFile(tmp / "outside.txt", "keep");
  test_kit::MakeDir(tmp / "dest");
  // Opening dest/data.txt for writing in the ordinary way would follow this link and overwrite
  // outside.txt.
  std::filesystem::create_symlink(tmp / "outside.txt", tmp / "dest/data.txt");
  ASSERT_TRUE(UnpackArchive(archive, tmp / "dest", "pw"));
  EXPECT_EQ(ReadFile(tmp / "outside.txt"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "dest/data.txt"));
  EXPECT_EQ(ReadFile(tmp / "dest/data.txt"), kText);
}

TEST(Unpack, PlainEntriesIgnoreThePassword) {
  TempDir tmp;
  const std::string archive = MakeSingle(tmp, {kZip, "-q"}, kText);
  // The password is neither checked nor reported as superfluous when the entry is not enciphered.
  ASSERT_TRUE(UnpackArchive(archive, tmp / "dest", "any password"));
  EXPECT_EQ(ReadFile(tmp / "dest/data.txt"), kText);
}

TEST(Unpack, DirectoryAttributesMarkDirectories) {
  // One entry serves for all cases; the loop sets each of the three fields that vary, so nothing
  // carries over from the case before.
  CentralEntry e;
  struct Case {
    std::string name;
    uint16_t made_by;
    uint32_t attributes;
    bool directory;
  };
  // The high byte of made_by decides how the attributes are read. For 0x00, 0x0B and 0x0E bit 0x10
  // marks a directory; for 0x03 and 0x13 the upper 16 bits are a Unix mode, where 0x41ed is octal
  // 040755, a directory, and 0x81a4 is 0100644, a regular file. The "f" rows show that each
  // reading ignores the other's bits and that 0x07 uses neither. A trailing slash is enough even
  // with attributes of 0.
  const Case cases[] = {
      {"d/", 0x0314, 0, true},          {"d", 0x0014, 0x10, true},        {"d", 0x0B14, 0x10, true},
      {"d", 0x0E14, 0x10, true},        {"d", 0x0314, 0x41ed0000, true},  {"d", 0x1314, 0x41ed0000, true},
      {"f", 0x0314, 0x81a40010, false}, {"f", 0x0014, 0x20, false},       {"f", 0x0714, 0x10, false},
      {"f", 0x0014, 0x41ed0000, false},
  };
  for (const Case& c : cases) {
    e.name = c.name;
    e.version_made_by = c.made_by;
    e.external_attributes = c.attributes;
    EXPECT_EQ(IsDirectoryEntry(e), c.directory) << c.name << " " << c.made_by << " " << c.attributes;
  }
}

}  // namespace
}  // namespace rumo::ziparchive
