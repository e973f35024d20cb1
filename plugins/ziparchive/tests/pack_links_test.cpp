// "zip" of trees with symbolic links in them: a link that cannot be followed
// is left out as a dangling one is, and a directory that several links
// reach is packed once, so that links cannot multiply the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/tests/python_scripts.h"
#include "plugins/ziparchive/tests/test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::ziparchive {
namespace {

using test_kit::MakeDir;
using test_kit::RunPython;
using test_kit::TempDir;
using test_kit::WriteFile;

namespace fs = std::filesystem;

// Packs `src`; what was printed meanwhile goes to `printed`.
Status Pack(const std::string& src, const std::string& dest, std::string& printed) {
  rumo::test_kit::StdoutCapture stdout_capture;
  Status s = PackArchive(src, dest, "pw");
  printed = stdout_capture.Take();
  return s;
}

// The entry names of `archive`, each with its flags and method, then the
// count, as kPythonList prints them.
std::string Listing(const std::string& archive) {
  auto listed = RunPython(test_kit::kPythonList, {archive});
  EXPECT_EQ(listed.status, 0) << listed.output;
  return listed.output;
}

TEST(PackLinks, ALinkThatCannotBeFollowedIsSkippedAsADanglingOneIs) {
  struct Link {
    std::string name, target;
  };
  struct Case {
    std::string name;
    std::vector<Link> links;
    std::string lines;  // with {src} for the source directory
  };
  const Case cases[] = {
      {"dangling", {{"gone", "missing"}}, "Skipped {src}/gone: no such file\n"},
      {"to itself", {{"self", "self"}}, "Skipped {src}/self: too many levels of symbolic links\n"},
      {"a cycle of two",
       {{"ping", "pong"}, {"pong", "ping"}},
       "Skipped {src}/ping: too many levels of symbolic links\n"
       "Skipped {src}/pong: too many levels of symbolic links\n"},
      {"below a file", {{"under", "file.txt/x"}}, "Skipped {src}/under: not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string src = tmp / "src";
    MakeDir(src);
    WriteFile(src + "/file.txt", "kept");
    for (const Link& link : c.links) fs::create_symlink(link.target, src + "/" + link.name);

    std::string printed;
    Status s = Pack(src, tmp / "out.zip", printed);
    ASSERT_TRUE(s) << s.error().message();
    std::string lines = c.lines;
    for (size_t at; (at = lines.find("{src}")) != std::string::npos;) lines.replace(at, 5, src);
    EXPECT_EQ(printed, lines);
    EXPECT_EQ(Listing(tmp / "out.zip"), "file.txt 9 8\n1\n");
  }
}

TEST(PackLinks, ADirectoryIsPackedUnderTheFirstPathThatReachesIt) {
  TempDir tmp;
  const std::string src = tmp / "src";
  MakeDir(src + "/real/inner");
  WriteFile(src + "/real/f.txt", "f");
  WriteFile(src + "/real/inner/g.txt", "g");
  fs::create_directory_symlink("real", src + "/a-link");
  fs::create_directory_symlink("real", src + "/z-link");
  // Reached once more from inside, through a path of its own.
  fs::create_directory_symlink("inner", src + "/real/again");
  MakeDir(tmp / "outside");
  WriteFile(tmp / "outside/o.txt", "o");
  fs::create_directory_symlink(tmp / "outside", src + "/out1");
  fs::create_directory_symlink(tmp / "outside", src + "/out2");

  std::string printed;
  Status s = Pack(src, tmp / "out.zip", printed);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(Listing(tmp / "out.zip"), "a-link/again/g.txt 9 8\na-link/f.txt 9 8\nout1/o.txt 9 8\n3\n");
  EXPECT_EQ(printed, "Skipped " + src + "/a-link/inner: the same directory as " + src + "/a-link/again\n" +
                         "Skipped " + src + "/out2: the same directory as " + src + "/out1\n" + "Skipped " + src +
                         "/real: the same directory as " + src + "/a-link\n" + "Skipped " + src +
                         "/z-link: the same directory as " + src + "/a-link\n");
}

// Each level holds two links to the next: followed path by path, 17 levels
// would give 2^17 copies of the one file at the bottom.
TEST(PackLinks, AChainOfDoubledLinksStaysLinear) {
  constexpr int kLevels = 17;
  TempDir tmp;
  auto level = [&](int i) { return tmp / ("level" + std::to_string(i)); };
  for (int i = 0; i <= kLevels; ++i) MakeDir(level(i));
  for (int i = 0; i < kLevels; ++i) {
    fs::create_directory_symlink(level(i + 1), level(i) + "/a");
    fs::create_directory_symlink(level(i + 1), level(i) + "/b");
  }
  WriteFile(level(kLevels) + "/leaf.txt", "leaf");

  std::string printed;
  Status s = Pack(level(0), tmp / "out.zip", printed);
  ASSERT_TRUE(s) << s.error().message();
  std::string deepest, expected_lines;
  for (int i = 0; i < kLevels; ++i) deepest += "a/";
  // Innermost first: each "b" is met after its "a" was walked.
  for (int i = kLevels - 1; i >= 0; --i) {
    std::string above = level(0);
    for (int j = 0; j < i; ++j) above += "/a";
    expected_lines += "Skipped " + above + "/b: the same directory as " + above + "/a\n";
  }
  EXPECT_EQ(Listing(tmp / "out.zip"), deepest + "leaf.txt 9 8\n1\n");
  EXPECT_EQ(printed, expected_lines);
}

}  // namespace
}  // namespace rumo::ziparchive
