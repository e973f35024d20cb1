// The directories "unzip" walks and makes below "dest": the missing parents
// of a file entry are created (archives written by Python's zipfile carry
// no directory entries), and no entry is written through a symbolic link
// that lies inside "dest".
#include "plugins/ziparchive/unpack.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::ListTree;
using test_kit::MakeDir;
using test_kit::ReadFile;
using test_kit::ReadTree;
using test_kit::RunPython;
using test_kit::TempDir;
using test_kit::WriteFile;

namespace fs = std::filesystem;

// An unencrypted archive written by Python's zipfile with exactly these
// entries (NAME=CONTENT; a name ending in "/" is a directory entry).
std::string PythonArchive(const TempDir& tmp, const std::vector<std::string>& entries) {
  const std::string path = tmp / "made.zip";
  std::vector<std::string> args = {path};
  args.insert(args.end(), entries.begin(), entries.end());
  auto r = RunPython(test_kit::kPythonWrite, args);
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed script is recorded
  // here and the path is returned anyway.
  EXPECT_EQ(r.status, 0) << r.output;
  return path;
}

// Unpacks with an empty password while standard output is captured; the text is handed over only
// when `printed` is given, on failure as well as on success.
Status Unpack(const std::string& archive, const std::string& dest, std::string* printed = nullptr) {
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = UnpackArchive(archive, dest, "");
  const std::string out = stdout_capture.Take();
  if (printed) *printed = out;
  return s;
}

TEST(UnpackParents, FileEntriesWithoutDirectoryEntries) {
  TempDir tmp;
  // The first entry needs one missing parent, the second two more below it, and the last finds
  // "docs" already there, which must not count as an error.
  const std::string archive =
      PythonArchive(tmp, {"docs/a.txt=alpha", "docs/deep/er/b.txt=beta", "top.txt=top", "docs/c.txt=gamma"});
  const std::string dest = tmp / "x";
  std::string printed;
  Status s = Unpack(archive, dest, &printed);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(ReadTree(dest), (std::map<std::string, std::string>{{"docs/a.txt", "alpha"},
                                                                 {"docs/deep/er/b.txt", "beta"},
                                                                 {"top.txt", "top"},
                                                                 {"docs/c.txt", "gamma"}}));
  // Output follows the order of the entries in the archive, not sorted order: top.txt comes before
  // docs/c.txt.
  EXPECT_EQ(printed, "WriteFile " + dest + "/docs/a.txt:\n\nWriteFile " + dest + "/docs/deep/er/b.txt:\n\n" +
                         "WriteFile " + dest + "/top.txt:\n\nWriteFile " + dest + "/docs/c.txt:\n\n");
}

TEST(UnpackParents, AFileInADirectorysPlaceFailsTheEntry) {
  TempDir tmp;
  const std::string archive = PythonArchive(tmp, {"docs/a.txt=alpha"});
  MakeDir(tmp / "x");
  WriteFile(tmp / "x/docs", "a file, not a directory");
  Status s = Unpack(archive, tmp / "x");
  ASSERT_FALSE(s);
  // The error names the path that blocks the way, "x/docs", not the entry that needed it.
  EXPECT_EQ(s.error().message(), "mkdir " + (tmp / "x/docs") + ": Not a directory");
  EXPECT_EQ(ListTree(tmp / "x"), std::vector<std::string>{"docs"});
  EXPECT_EQ(ReadFile(tmp / "x/docs"), "a file, not a directory");
}

TEST(UnpackParents, AWrongPasswordMakesNoDirectory) {
  TempDir tmp;
  MakeDir(tmp / "src/deep/er");
  WriteFile(tmp / "src/deep/er/f.txt", test_kit::TextContent(20'000, 51));
  // With -D, zip stores no directory entries, so "deep/er" could only come from making a file's
  // missing parents. Running in "src" makes the stored name start with "deep/".
  auto zipped = test_kit::RunTool({"/usr/bin/zip", "-q", "-r", "-D", "-P", "right", tmp / "d.zip", "deep"}, tmp / "src");
  ASSERT_EQ(zipped.status, 0) << zipped.output;
  rumo::test_kit::StdoutCapture stdout_capture;
  // The encryption header is checked by one byte, which a wrong password can pass by chance. A
  // password that zipfile is known to refuse for this very archive keeps the outcome from varying
  // between runs.
  Status s = UnpackArchive(tmp / "d.zip", tmp / "x", test_kit::RejectedPassword(tmp / "d.zip"));
  stdout_capture.Take();
  ASSERT_FALSE(s);
  // ListTree throws when its directory is missing, so this expects "x" to exist and to be empty.
  EXPECT_EQ(ListTree(tmp / "x"), std::vector<std::string>{});
}

// --- Symbolic links inside "dest" ---------------------------------------------

struct LinkCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> entries;  // NAME=CONTENT
  const char* link;                  // below dest, pointing at ../outside
  const char* refused;               // the entry refused
  const char* link_path;             // the link met, below dest

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

// The refused entry need not come first: "ok.txt" precedes it in one case. In DeeperLink the link
// is met at "sub/link", before "deeper" is reached. In LinkReachedWithDots, "other/../out/x"
// arrives at the link "out", yet the message must quote the name as the archive spells it.
const LinkCase kLinkCases[] = {
    {"FileBelowALink", {"ok.txt=fine", "out/x=evil"}, "out", "out/x", "out"},
    {"DirectoryEntryThroughALink", {"out/=", "out/x=evil"}, "out", "out/", "out"},
    {"DirectoryEntryThatIsALink", {"out/=", "in/x=fine"}, "out", "out/", "out"},
    {"DeeperLink", {"sub/=", "sub/link/deeper/x=evil"}, "sub/link", "sub/link/deeper/x", "sub/link"},
    {"LinkReachedWithDots", {"other/../out/x=evil"}, "out", "other/../out/x", "out"},
};

class UnpackThroughLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(UnpackThroughLink, IsRefusedAndNothingOutsideIsTouched) {
  const LinkCase& c = GetParam();
  TempDir tmp;
  const std::string archive = PythonArchive(tmp, c.entries);
  const std::string dest = tmp / "dest";
  MakeDir(tmp / "outside");
  // Makes what the link needs around it: just "dest" for the link "out", but "dest/sub" for
  // "sub/link", so there the "sub/" entry finds its directory already present.
  fs::create_directories(fs::path(dest + "/" + c.link).parent_path());
  fs::create_directory_symlink(tmp / "outside", dest + "/" + c.link);

  Status s = Unpack(archive, dest);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), std::string("zip: entry name \"") + c.refused + "\" meets the symbolic link " + dest +
                                     "/" + c.link_path + " inside the destination directory");
  // An empty "outside" shows that nothing was written or created through the link, and the next
  // check that the link was not replaced by a real directory.
  EXPECT_EQ(ListTree(tmp / "outside"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_symlink(dest + "/" + c.link));
}

// Names each test after its case, ending in "/DeeperLink" for example, rather than after its
// index.
INSTANTIATE_TEST_SUITE_P(Links, UnpackThroughLink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(UnpackLinks, AFileEntryReplacesALinkInItsPlaceNotItsTarget) {
  TempDir tmp;
  const std::string archive = PythonArchive(tmp, {"file.txt=from the archive"});
  WriteFile(tmp / "outside.txt", "outside");
  MakeDir(tmp / "dest");
  // Here the link stands in the place of the file itself, not of a parent directory, so the entry
  // is not refused: the link gives way to a regular file.
  fs::create_symlink(tmp / "outside.txt", tmp / "dest/file.txt");
  ASSERT_TRUE(Unpack(archive, tmp / "dest"));
  EXPECT_FALSE(fs::is_symlink(tmp / "dest/file.txt"));
  EXPECT_EQ(ReadFile(tmp / "dest/file.txt"), "from the archive");
  // Had the link been followed, the archive's text would have ended up in this file.
  EXPECT_EQ(ReadFile(tmp / "outside.txt"), "outside");
}

TEST(UnpackLinks, ADestThatIsALinkIsFollowed) {
  // Only what lies below "dest" is walked without following links.
  TempDir tmp;
  const std::string archive = PythonArchive(tmp, {"docs/a.txt=alpha"});
  MakeDir(tmp / "real");
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  // The link lies above "dest" and "dest" does not exist yet, so it has to be created inside
  // "real".
  ASSERT_TRUE(Unpack(archive, tmp / "link/dest"));
  EXPECT_EQ(ReadFile(tmp / "real/dest/docs/a.txt"), "alpha");
  EXPECT_EQ(ListTree(tmp / "real/dest"), (std::vector<std::string>{"docs", "docs/a.txt"}));
}

}  // namespace
}  // namespace rumo::ziparchive
