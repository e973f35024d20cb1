#include "plugins/preferences/store_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "plugins/preferences/test_support.h"

namespace rumo::preferences {
namespace {

using test_kit::TempHome;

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

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(MakeDirectoriesTest, CreatesMissingParentsWith0755LessUmask) {
  TempHome home;
  for (mode_t mask : {mode_t{022}, mode_t{027}}) {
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
  for (const std::string& dir : {home.path() + "/file", home.path() + "/file/below"}) {
    const Status made = MakeDirectories(dir, 0755);
    ASSERT_FALSE(made.ok()) << dir;
    EXPECT_EQ(made.error().message(), "mkdir " + home.path() + "/file: Not a directory");
  }
}

}  // namespace
}  // namespace rumo::preferences
