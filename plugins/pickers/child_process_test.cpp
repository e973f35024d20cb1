/*
 * Runs real commands through /bin/sh to check what RunProcess captures and reports, then checks
 * the search for executables along PATH. FakeChoosers supplies the directory in which the search
 * tests install their commands.
 */
#include "plugins/pickers/child_process.h"

#include <gtest/gtest.h>

#include "plugins/pickers/fake_chooser.h"
#include "shell/base/executable_search.h"

namespace rumo::pickers {
namespace {

TEST(RunProcessTest, CapturesBothStreamsAndTheExitStatus) {
  auto output = RunProcess("/bin/sh", {"sh", "-c", "printf 'out'; printf 'err' >&2; exit 3"});
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(output->exit_code, 3);
  EXPECT_EQ(output->standard_output, "out");
  EXPECT_EQ(output->standard_error, "err");
}

TEST(RunProcessTest, InputIsEmptyAndArgumentsArePassedAsGiven) {
  // `cat` prints nothing and ends at once because standard input is /dev/null. The "sh" after the
  // script becomes $0, so "$@" starts at "a b"; the brackets make the empty last argument visible.
  auto output = RunProcess("/bin/sh", {"sh", "-c", "cat; printf '[%s]' \"$@\"", "sh", "a b", "\"q\"", ""});
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "[a b][\"q\"][]");
}

TEST(RunProcessTest, SignalGivesMinusOne) {
  // The shell sends the signal to itself, so there is no exit status to report; RunProcess still
  // succeeds.
  auto output = RunProcess("/bin/sh", {"sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(output->exit_code, -1);
}

TEST(RunProcessTest, LargeOutputOnBothStreams) {
  // Each stream gets more than a pipe usually holds. If the streams were read one after the other,
  // the command could block writing one while the reader waited for the other to end.
  auto output = RunProcess("/bin/sh", {"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  ASSERT_TRUE(output.ok()) << output.error().message();
  EXPECT_EQ(output->standard_output.size(), 300000u);
  EXPECT_EQ(output->standard_error.size(), 300000u);
}

TEST(RunProcessTest, CommandThatCannotStartFails) {
  test_kit::FakeChoosers fakes;
  const std::string not_executable = (fakes.dir() / "runs").string();
  auto output = RunProcess(not_executable, {"x"});
  ASSERT_FALSE(output.ok());
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // system's own error text open.
  EXPECT_EQ(output.error().message().rfind("fork/exec " + not_executable + ": ", 0), 0u)
      << output.error().message();
}

TEST(FindExecutableTest, SearchesThePath) {
  test_kit::FakeChoosers fakes;
  EXPECT_EQ(FindExecutable("osascript").error().message(),
            "exec: \"osascript\": executable file not found in $PATH");
  fakes.Install("osascript");
  auto found = FindExecutable("osascript");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, (fakes.dir() / "bin" / "osascript").string());

  // Directories and files without execute permission do not count.
  std::filesystem::create_directories(fakes.dir() / "bin" / "zenity");
  EXPECT_FALSE(FindExecutable("zenity").ok());
  ::setenv("PATH", "", 1);
  // An empty PATH and an unset one both find nothing, although the command is still installed.
  EXPECT_FALSE(FindExecutable("osascript").ok());
  ::unsetenv("PATH");
  EXPECT_FALSE(FindExecutable("osascript").ok());
}

}  // namespace
}  // namespace rumo::pickers
