/*
 * Checks the test helpers against real process state: the environment, the file system and the
 * standard streams. Inner scopes end the helpers early, so that what their destructors leave
 * behind can be checked.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "shell/testing/output_capture.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::test_kit {
namespace {

const char* Get(const char* name) { return ::getenv(name); }

TEST(ScopedEnvironmentTest, EverySetAndUnsetComesBack) {
  ::setenv("RUMO_KIT_A", "a0", 1);
  ::unsetenv("RUMO_KIT_B");
  {
    ScopedEnvironment env;
    env.Set("RUMO_KIT_A", "a1");
    env.Set("RUMO_KIT_A", "a2");
    env.Set("RUMO_KIT_B", "b1");
    env.Unset("RUMO_KIT_B");
    EXPECT_STREQ(Get("RUMO_KIT_A"), "a2");
    EXPECT_EQ(Get("RUMO_KIT_B"), nullptr);
    env.Unset("RUMO_KIT_A");
    EXPECT_EQ(Get("RUMO_KIT_A"), nullptr);
  }
  // The log for this variable held "a0", "a1" and "a2"; undone from the end, "a0" is written last.
  EXPECT_STREQ(Get("RUMO_KIT_A"), "a0");
  EXPECT_EQ(Get("RUMO_KIT_B"), nullptr);
  ::unsetenv("RUMO_KIT_A");
}

TEST(TempDirTest, RemovedWithItsContentEvenWhenLeftReadOnly) {
  std::string path;
  {
    TempDir dir("rumo-kit");
    path = dir.path();
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("rumo-kit-", 0), 0u);
    std::filesystem::create_directories(dir / "a/b");
    std::ofstream(dir / "a/b/f") << "x";
    EXPECT_EQ(dir / "a/b/f", path + "/a/b/f");
    ::chmod(path.c_str(), 0500);
  }
  // Mode 0500 denies an ordinary user the removal of entries, so this relies on the destructor
  // restoring the permissions first.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OutputCaptureTest, TakesWhatBothStdioAndStreamsWrote) {
  StdoutCapture out;
  {
    StderrCapture err;
    std::printf("printf ");
    std::cout << "cout";
    std::fprintf(stderr, "to stderr");
    std::cerr << " and cerr";
    EXPECT_EQ(err.Take(), "to stderr and cerr");
    EXPECT_EQ(err.Take(), "");
  }
  {
    // This capture saves a descriptor that points at the outer one's file, so ending it sends
    // output there again. Its own text stays out of the outer result.
    StdoutCapture inner;
    std::printf("inner");
    EXPECT_EQ(inner.Take(), "inner");
  }
  std::printf(" after");
  EXPECT_EQ(out.Take(), "printf cout after");
}

}  // namespace
}  // namespace rumo::test_kit
