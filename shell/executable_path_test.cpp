/*
 * Checks how a start path and a working directory combine into an absolute path, then looks up the
 * running test binary itself and splits directories off paths.
 */
#include "shell/executable_path.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(ExecutablePath, MakesStartPathsAbsolute) {
  Result<std::string> cwd(std::string("/work/dir"));
  EXPECT_EQ(*AbsoluteExecutablePath("/usr/bin/rumo", cwd), "/usr/bin/rumo");
  // A leading ./ is dropped before joining, but a path that consists of nothing else is kept
  // whole, as the ./ case below shows.
  EXPECT_EQ(*AbsoluteExecutablePath("./rumo", cwd), "/work/dir/rumo");
  EXPECT_EQ(*AbsoluteExecutablePath("bin/rumo", cwd), "/work/dir/bin/rumo");
  EXPECT_EQ(*AbsoluteExecutablePath("./", cwd), "/work/dir/./");  // too short to drop
  EXPECT_EQ(AbsoluteExecutablePath("", cwd).error().message(), "cannot find executable path");
  // A relative path needs the working directory, so the error from looking it up comes through
  // unchanged.
  Result<std::string> no_cwd(Error("getwd: no such file"));
  EXPECT_EQ(AbsoluteExecutablePath("rumo", no_cwd).error().message(), "getwd: no such file");
}

TEST(ExecutablePath, FindsThisTest) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->front(), '/');
  EXPECT_EQ(DirectoryOf("/a/b/c"), "/a/b");
  // A file directly under the root keeps the slash, and a bare name yields the current directory.
  EXPECT_EQ(DirectoryOf("/c"), "/");
  EXPECT_EQ(DirectoryOf("c"), ".");
}

}  // namespace
}  // namespace rumo
