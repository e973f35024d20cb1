/*
 * Checks the path helpers, first with a start directory passed in, then against the real process.
 * The invocation tests replace the C library's global program name, and one also sets PATH to a
 * temporary directory, so the lookup runs without starting another program.
 */
#include "shell/base/executable_path.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo {
namespace {

TEST(ExecutablePath, MakesStartPathsAbsolute) {
  Result<std::string> cwd(std::string("/work/dir"));
  EXPECT_EQ(*AbsoluteExecutablePath("/usr/bin/rumo", cwd), "/usr/bin/rumo");
  EXPECT_EQ(*AbsoluteExecutablePath("./rumo", cwd), "/work/dir/rumo");
  EXPECT_EQ(*AbsoluteExecutablePath("bin/rumo", cwd), "/work/dir/bin/rumo");
  EXPECT_EQ(*AbsoluteExecutablePath("./", cwd), "/work/dir/./");  // too short to drop
  EXPECT_EQ(AbsoluteExecutablePath("", cwd).error().message(), "cannot find executable path");
  // A failed start directory matters only for relative paths, and its error is passed through
  // unchanged.
  Result<std::string> no_cwd(Error("getwd: no such file"));
  EXPECT_EQ(AbsoluteExecutablePath("rumo", no_cwd).error().message(), "getwd: no such file");
}

TEST(ExecutablePath, FindsThisTest) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->front(), '/');
  EXPECT_EQ(DirectoryOf("/a/b/c"), "/a/b");
  EXPECT_EQ(DirectoryOf("/c"), "/");
  EXPECT_EQ(DirectoryOf("c"), ".");
}

// Sets the name the process was started by for the life of the object.
class ScopedInvocationName {
 public:
  // The global points into name_'s own buffer, so this object must stay in place and alive while
  // the name is in use.
  explicit ScopedInvocationName(std::string name) : name_(std::move(name)), saved_(program_invocation_name) {
    program_invocation_name = name_.data();
  }
  ~ScopedInvocationName() { program_invocation_name = saved_; }

 private:
  std::string name_;
  char* saved_;
};

TEST(InvocationPath, FindsABareNameThroughPath) {
  test_kit::TempDir dir("rumo-invocation");
  std::string program = dir / "app";
  std::ofstream(program) << "#!/bin/sh\n";
  // A file made by ofstream has no execute bits, and the search would skip it.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  test_kit::ScopedEnvironment env;
  env.Set("PATH", "/nonexistent:" + dir.path());

  ScopedInvocationName bare("app");
  EXPECT_EQ(*InvocationPath(), program);

  // Destroyed before bare, so it restores "app" first and bare then restores the original name.
  ScopedInvocationName missing("no-such-app");
  EXPECT_FALSE(InvocationPath().ok());
}

TEST(InvocationPath, KeepsAPathWithASlash) {
  ScopedInvocationName absolute("/opt/app/bin/app");
  EXPECT_EQ(*InvocationPath(), "/opt/app/bin/app");
}

}  // namespace
}  // namespace rumo
