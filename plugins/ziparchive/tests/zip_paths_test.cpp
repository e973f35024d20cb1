/*
 * Tables of inputs and expected results for the path helpers, which work on text alone. They
 * matter to unpacking, where an entry name is joined to the destination and the result is then
 * tested with IsWithin.
 */
#include "plugins/ziparchive/zip_paths.h"

#include <gtest/gtest.h>

namespace rumo::ziparchive {
namespace {

TEST(ZipPaths, CleanPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},           {".", "."},          {"/", "/"},           {"//a//b/", "/a/b"},
      {"a/./b", "a/b"},    {"a/../b", "b"},     {"a/..", "."},        {"../a", "../a"},
      {"../../a/..", "../.."}, {"/../a", "/a"}, {"/a/b/../../..", "/"}, {"a/b/../../../c", "../c"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

// A leading "/" in the second path does not replace the first, but ".." does climb: "/x" with
// "../y" gives "/y". Joining therefore does not confine a name.
TEST(ZipPaths, JoinPath) {
  EXPECT_EQ(JoinPath("/x", "docs/a.txt"), "/x/docs/a.txt");
  EXPECT_EQ(JoinPath("/x/", "./a//b"), "/x/a/b");
  EXPECT_EQ(JoinPath("/x", "../y"), "/y");
  EXPECT_EQ(JoinPath("/x", "/etc/passwd"), "/x/etc/passwd");
  EXPECT_EQ(JoinPath("", "a"), "a");
  EXPECT_EQ(JoinPath("a", ""), "a");
}

TEST(ZipPaths, BaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/report.pdf", "report.pdf"}, {"report.pdf", "report.pdf"}, {"/a/b/", "b"},
      {"/", "/"}, {"", "."}, {"//", "/"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(BaseName(in), out) << in;
}

// Whole elements count, not characters: "/xa" begins with "/x" yet lies outside it, and "..a" is
// an ordinary name, unlike "..".
TEST(ZipPaths, IsWithin) {
  struct Case {
    const char* base;
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"/x", "/x", true},        {"/x", "/x/a", true},     {"/x", "/xa", false},  {"/x", "/y", false},
      {"/x", "/", false},        {"/", "/anything", true}, {".", "a/b", true},    {".", "..", false},
      {".", "../a", false},      {".", "..a", true},       {"a/b", "a/b/c", true}, {"a/b", "a", false},
      {"../d", "../d/e", true},  {"../d", "../e", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWithin(c.base, c.path), c.inside) << c.base << " " << c.path;
}

}  // namespace
}  // namespace rumo::ziparchive
