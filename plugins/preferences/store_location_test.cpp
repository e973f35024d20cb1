/*
 * Checks how preference paths are cleaned and joined, how suite names turn into directory names
 * and back, how the config directory follows HOME, and how missing directories are created. The
 * suite tests work on strings alone, mostly from tables of input and expected result. Tests that
 * change HOME or write to disk hold a TempHome, which gives them a scratch directory and restores
 * the environment when they end.
 */
#include "plugins/preferences/store_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "plugins/preferences/test_support.h"

namespace rumo::preferences {
namespace {

using test_kit::TempHome;

// Pins how ".." is treated at the edges: above the root it is dropped ("/../a" gives "/a"), but at
// the front of a relative path it stays, since nothing before it can cancel it.
TEST(CleanPathTest, CleansLexically) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"/", "/"},
      {"a/b", "a/b"},
      {"a//b///c/", "a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},
      {"/a/../..", "/"},
      {"a/../..", ".."},
      {"../../a/b/..", "../../a"},
      {"./", "."},
      {"/home/u/Library/Application Support/q7/rumo1/shared_preferences.leveldb",
       "/home/u/Library/Application Support/q7/rumo1/shared_preferences.leveldb"},
  };
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(CleanPath(path), cleaned) << path;
}

TEST(StorePathTest, JoinsAndCleansTheParts) {
  EXPECT_EQ(StorePath("/home/u/Library/Application Support", "q7", "rumo1"),
            "/home/u/Library/Application Support/q7/rumo1/shared_preferences.leveldb");
  EXPECT_EQ(StorePath("/home/u//x/../Library/Application Support/", "./q7/", "rumo1"),
            "/home/u/Library/Application Support/q7/rumo1/shared_preferences.leveldb");
}

TEST(SuiteDirectoryNameTest, EscapesAllButASafeFewBytes) {
  // The inputs are std::string rather than char pointers so that a name can hold a NUL byte; its
  // length of 6 is given because a C string would end at "nul". A null expectation skips the exact
  // comparison and leaves the general checks below.
  const std::pair<std::string, const char*> cases[] = {
      {"group.com.example.app", "shared_preferences.suite.group.com.example.app.leveldb"},
      {"a_b-c.9", "shared_preferences.suite.a_b-c.9.leveldb"},
      // Capitals too: "A" and "a" stay apart on a file system that ignores case.
      {"Group.A", "shared_preferences.suite.%47roup.%41.leveldb"},
      {".", "shared_preferences.suite...leveldb"},
      {"..", "shared_preferences.suite....leveldb"},
      {"../../etc", "shared_preferences.suite...%2F..%2Fetc.leveldb"},
      {"a/b", "shared_preferences.suite.a%2Fb.leveldb"},
      {"%41", "shared_preferences.suite.%2541.leveldb"},
      {"sp ace\t", "shared_preferences.suite.sp%20ace%09.leveldb"},
      {"ä", "shared_preferences.suite.%C3%A4.leveldb"},
      {std::string("nul\0in", 6), "shared_preferences.suite.nul%00in.leveldb"},
      {"\xff", "shared_preferences.suite.%FF.leveldb"},
      {std::string(222, 'x'), nullptr},  // the longest that fits
  };
  for (const auto& [suite, expected] : cases) {
    auto name = SuiteDirectoryName(suite);
    ASSERT_TRUE(name.ok()) << suite << ": " << name.error().message();
    if (expected != nullptr) {
      EXPECT_EQ(*name, expected);
    }
    EXPECT_LE(name->size(), 255u);
    // Even "../../etc" must stay a single path component, or the store could land outside its
    // parent directory.
    EXPECT_EQ(name->find('/'), std::string::npos);
    // Reversible: the directory name gives the suite back.
    EXPECT_EQ(SuiteOfDirectoryName(*name), suite);
  }
  // The exact boundary: 25 bytes of prefix, 222 of name and 8 of suffix make 255.
  EXPECT_EQ(SuiteDirectoryName(std::string(222, 'x'))->size(), 255u);
}

TEST(SuiteDirectoryNameTest, RefusesNamesNoDirectoryCanCarry) {
  // One byte past the boundary gives 256. The 75 slashes are short as typed, but take three bytes
  // each once escaped: 225 + 33 = 258.
  const std::pair<std::string, const char*> cases[] = {
      {"", "suiteName \"\" cannot name a preferences store: it is empty"},
      {std::string(223, 'x'), "its directory name would be 256 bytes, more than 255"},
      {std::string(75, '/'), "its directory name would be 258 bytes, more than 255"},
  };
  for (const auto& [suite, text] : cases) {
    auto name = SuiteDirectoryName(suite);
    ASSERT_FALSE(name.ok()) << suite;
    EXPECT_NE(name.error().message().find(text), std::string::npos) << name.error().message();
  }
}

// Covers the separate ways to be refused: a missing prefix or suffix, an empty name, a raw capital
// or space, an escape for a byte that is kept as is (%61 is "a"), lower-case hex, and escapes cut
// short after one digit or none.
TEST(SuiteDirectoryNameTest, OtherNamesAreNoSuitesStore) {
  for (const char* name : {"shared_preferences.leveldb", "shared_preferences.suite..leveldb",
                           "shared_preferences.suite.A.leveldb", "shared_preferences.suite.%61.leveldb",
                           "shared_preferences.suite.%2f.leveldb", "shared_preferences.suite.%4.leveldb",
                           "shared_preferences.suite.%.leveldb", "shared_preferences.suite.a b.leveldb",
                           "shared_preferences.suite.x.ldb", "other.suite.x.leveldb"}) {
    EXPECT_EQ(SuiteOfDirectoryName(name), std::nullopt) << name;
  }
}

// "sub" is not created: the path is cleaned as text, so "sub/.." cancels out without the directory
// existing.
TEST(UserConfigDirTest, FollowsHome) {
  TempHome home;
  ::setenv("HOME", (home.path() + "//sub/..//").c_str(), 1);
  auto dir = UserConfigDir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, home.path() + "/Library/Application Support");

  for (bool unset : {true, false}) {
    if (unset) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", "", 1);
    }
    auto missing = UserConfigDir();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "failed to resolve user config dir: $HOME is not defined");
  }
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. If
// stat fails, the test is marked failed but goes on with the zeroed mode.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(MakeDirectoriesTest, CreatesMissingParentsWith0755LessUmask) {
  TempHome home;
  for (mode_t mask : {mode_t{022}, mode_t{027}}) {
    // The umask belongs to the whole process, so it is put back before the assertion, which may
    // leave the test early. With 022 the expected mode is 0755, with 027 it is 0750. The mask is
    // also part of the directory name, so the second round creates its directories afresh.
    const mode_t old_mask = ::umask(mask);
    const std::string top = home.path() + "/m" + std::to_string(mask);
    const Status made = MakeDirectories(top + "/b/c", 0755);
    ::umask(old_mask);
    ASSERT_TRUE(made.ok()) << made.error().message();
    for (const std::string& dir : {top, top + "/b", top + "/b/c"}) {
      EXPECT_EQ(ModeOf(dir), 0755 & ~mask) << dir;
    }
    EXPECT_TRUE(MakeDirectories(top + "/b/c", 0755).ok());  // already there
  }
}

TEST(MakeDirectoriesTest, AFileInTheWayFails) {
  TempHome home;
  std::ofstream(home.path() + "/file") << "x";
  // The file is once the target itself and once a parent of the target; the error names the file
  // in both cases, not the path that was asked for.
  for (const std::string& dir : {home.path() + "/file", home.path() + "/file/below"}) {
    const Status made = MakeDirectories(dir, 0755);
    ASSERT_FALSE(made.ok()) << dir;
    EXPECT_EQ(made.error().message(), "mkdir " + home.path() + "/file: Not a directory");
  }
}

}  // namespace
}  // namespace rumo::preferences
