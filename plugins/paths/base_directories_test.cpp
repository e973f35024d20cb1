/*
 * Tests how base directories come from HOME and the XDG variables: first the rule for a single
 * value, then whole sets read from a changed environment, then the snapshot taken at process
 * start. Tests that change variables do so through a PathEnvironment of their own. The snapshot
 * test compares against a copy this file takes during its own static initialization, so that copy
 * must stay at namespace scope.
 */
#include "plugins/paths/base_directories.h"

#include <gtest/gtest.h>

#include "plugins/paths/test_env.h"

namespace rumo::paths {
namespace {

// What the environment gave before main ran, seen from this file's own
// static initialization.
const BaseDirectories seen_before_main = BaseDirectories::FromEnvironment();

// Expanded values go through JoinPath, which tidies them: "~/c//d/" becomes "/h/c/d", while an
// absolute value keeps its double slash. The prefix is cut by length alone, so "$HOMEc" leaves "c"
// and gives "/h/c". "$HOM" is too short to match, stays relative and yields the default.
TEST(ResolveBaseDirectoryTest, FollowsTheVariableRules) {
  const struct {
    const char* value;
    const char* home;
    const char* out;
  } cases[] = {
      {"", "/h", "DEFAULT"},
      {"/abs//dir/", "/h", "/abs//dir/"},  // absolute: taken as it is
      {"~", "/h", "/h"},
      {"~/", "/h", "/h"},
      {"~/c//d/", "/h", "/h/c/d"},
      {"~c", "/h", "/h/c"},
      {"~/../x", "/h/u", "/h/x"},
      {"$HOME", "/h", "/h"},
      {"$HOME/c/", "/h", "/h/c"},
      {"$HOMEc", "/h", "/h/c"},
      {"$HOM", "/h", "DEFAULT"},
      {"relative/dir", "/h", "DEFAULT"},
      {"./dir", "/h", "DEFAULT"},
      {"~/c", "", "DEFAULT"},        // no home: "~" stays, which is relative
      {"$HOME/c", "", "DEFAULT"},
      {"~/c", "relative-home", "DEFAULT"},  // expands to a relative path
      {"/abs", "", "/abs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveBaseDirectory(c.value, c.home, "DEFAULT"), c.out)
        << "value \"" << c.value << "\", home \"" << c.home << "\"";
  }
}

TEST(BaseDirectoriesTest, DefaultsUnderHome) {
  test_kit::PathEnvironment env;
  env.Set("HOME", "/tmp/rumo-home");
  const BaseDirectories dirs = BaseDirectories::FromEnvironment();
  EXPECT_EQ(dirs.home, "/tmp/rumo-home");
  EXPECT_EQ(dirs.data_home, "/tmp/rumo-home/Library/Application Support");
  EXPECT_EQ(dirs.config_home, "/tmp/rumo-home/Library/Preferences");
  EXPECT_EQ(dirs.cache_home, "/tmp/rumo-home/Library/Caches");
  EXPECT_EQ(dirs.downloads, "/tmp/rumo-home/Downloads");
}

// Covers HOME unset in the first round and set to empty in the second; both must give the same
// result.
TEST(BaseDirectoriesTest, EmptyHomeGivesRelativeDefaults) {
  for (bool set_empty : {false, true}) {
    test_kit::PathEnvironment env;
    if (set_empty) env.Set("HOME", "");
    // Without a home the "~" is not expanded, so the value is relative and the default
    // "Library/Caches" replaces it.
    env.Set("XDG_CACHE_HOME", "~/cache");
    const BaseDirectories dirs = BaseDirectories::FromEnvironment();
    EXPECT_EQ(dirs.home, "");
    EXPECT_EQ(dirs.data_home, "Library/Application Support");
    EXPECT_EQ(dirs.config_home, "Library/Preferences");
    EXPECT_EQ(dirs.cache_home, "Library/Caches");
    EXPECT_EQ(dirs.downloads, "Downloads");
  }
}

// Neither variable is looked up, so the configuration directory keeps its default under HOME.
TEST(BaseDirectoriesTest, OtherXdgVariablesPlayNoPart) {
  test_kit::PathEnvironment env;
  env.Set("HOME", "/tmp/rumo-home");
  env.Set("XDG_STATE_HOME", "/state");
  env.Set("XDG_DOCUMENTS_DIR", "/docs");
  const BaseDirectories dirs = BaseDirectories::FromEnvironment();
  EXPECT_EQ(dirs.config_home, "/tmp/rumo-home/Library/Preferences");
}

TEST(BaseDirectoriesTest, SnapshotAtProcessStartIgnoresLaterChanges) {
  test_kit::PathEnvironment env;
  env.Set("HOME", "/changed/after/start");
  env.Set("XDG_CACHE_HOME", "/changed/cache");
  env.Set("XDG_DOWNLOAD_DIR", "/changed/downloads");
  // This is the first call from the tests; the snapshot was still taken
  // before main.
  EXPECT_EQ(BaseDirectories::AtProcessStart(), seen_before_main);
  // Shows that the changes above did reach the environment; without this, the equality before it
  // could hold merely because nothing had changed.
  EXPECT_NE(BaseDirectories::AtProcessStart(), BaseDirectories::FromEnvironment());
}

}  // namespace
}  // namespace rumo::paths
