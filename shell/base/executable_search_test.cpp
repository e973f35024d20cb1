/*
 * Checks the command search against PATH values with empty, relative and absolute entries. The
 * fixture puts a runnable "tool" both in the working directory and in "bin" below it, so a search
 * that wrongly honoured an empty or relative entry would find a program and fail the test.
 */
#include "shell/base/executable_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo {
namespace {

namespace fs = std::filesystem;

// A program named "tool" in the working directory and in "bin" below it,
// with the working directory set there for the test's length.
class ExecutableSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directory(dir_ / "bin");
    for (const std::string& file : {dir_ / "tool", dir_ / "bin/tool"}) {
      std::ofstream(file) << "#!/bin/sh\n";
      fs::permissions(file, fs::perms::owner_all);
    }
  }
  // Leaves the temporary directory before dir_ is destroyed, so it is not the working directory
  // when it goes away.
  void TearDown() override { fs::current_path(old_cwd_); }

  test_kit::TempDir dir_;
  test_kit::ScopedEnvironment env_;
  fs::path old_cwd_;
};

TEST_F(ExecutableSearchTest, OnlyAbsoluteDirectoriesAreSearched) {
  const std::string not_found = "exec: \"tool\": executable file not found in $PATH";
  const std::string bin = dir_ / "bin";
  struct Case {
    std::string path;
    std::string found;  // empty: not found
  };
  const Case cases[] = {
      {":", ""},
      {"::", ""},
      {":/nonexistent", ""},
      {"/nonexistent:", ""},
      {"/nonexistent::/also-not", ""},
      {"", ""},
      {".", ""},
      {"bin", ""},
      {"./bin:bin/", ""},
      {bin, bin + "/tool"},
      {":" + bin, bin + "/tool"},
      {"::" + bin + ":", bin + "/tool"},
      {"/nonexistent:" + bin, bin + "/tool"},
  };
  // PATH is set anew for each case, which works because FindExecutable reads the environment on
  // every call.
  for (const Case& c : cases) {
    env_.Set("PATH", c.path);
    auto found = FindExecutable("tool");
    if (c.found.empty()) {
      // The streamed *found is evaluated only when the assertion fails, which is when a value
      // exists.
      ASSERT_FALSE(found.ok()) << "PATH=" << c.path << " found " << *found;
      EXPECT_EQ(found.error().message(), not_found) << "PATH=" << c.path;
    } else {
      ASSERT_TRUE(found.ok()) << "PATH=" << c.path << ": " << found.error().message();
      EXPECT_EQ(*found, c.found) << "PATH=" << c.path;
    }
  }
  // An unset PATH makes getenv return null, a different route from the empty string tested above.
  env_.Unset("PATH");
  EXPECT_FALSE(FindExecutable("tool").ok());
}

TEST_F(ExecutableSearchTest, ANameWithASlashIsTakenAsItIs) {
  env_.Set("PATH", "");
  EXPECT_EQ(*FindExecutable("./tool"), "./tool");
  EXPECT_EQ(*FindExecutable("bin/tool"), "bin/tool");
  // No directory was searched, so the message lacks the " in $PATH" ending.
  EXPECT_EQ(FindExecutable("./missing").error().message(), "exec: \"./missing\": executable file not found");
}

}  // namespace
}  // namespace rumo
