/*
 * Checks the path helpers on literal inputs and expected outputs, without touching the file
 * system.
 */
#include "shell/base/path_join.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

// In "a/../../b" the first ".." removes "a" and the second, with nothing left to remove, stays in
// front.
TEST(CleanPathTest, CleansLexically) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"a//b///c/", "a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/..", "/"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"a/../../b", "../b"},
      {"/Library/", "/Library"},
      {"a/b c/", "a/b c"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << "input: \"" << c.in << "\"";
}

TEST(JoinPathTest, SkipsEmptyPartsAndCleans) {
  EXPECT_EQ(JoinPath({"/home/u", "Library", "Caches"}), "/home/u/Library/Caches");
  EXPECT_EQ(JoinPath({"", "Library", "Caches"}), "Library/Caches");
  // A later part with a leading "/" does not restart the path: the text glued here is
  // "/home/u///cache///q7/rumo1".
  EXPECT_EQ(JoinPath({"/home/u/", "/cache//", "q7", "rumo1"}), "/home/u/cache/q7/rumo1");
  // Cleaning runs after the joining, so ".." reaches back into the part before it.
  EXPECT_EQ(JoinPath({"/home/u", "../v"}), "/home/v");
  EXPECT_EQ(JoinPath({"/home/u", ""}), "/home/u");
  EXPECT_EQ(JoinPath({"", ""}), "");
  EXPECT_EQ(JoinPath({}), "");
  EXPECT_EQ(JoinPath({"Users", "me", "a.png"}), "Users/me/a.png");
}

}  // namespace
}  // namespace rumo
