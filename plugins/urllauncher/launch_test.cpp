/*
 * Runs launches against shell scripts that stand in for the system's opener, so that real
 * processes are started, waited for and reaped. A fake opener's directory comes first on PATH,
 * where the search for the command finds it, and the script leaves its process id in a file for
 * the test to read back. The scheme check is tested on plain strings, without a process.
 */
#include "plugins/urllauncher/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "plugins/urllauncher/opener.h"
#include "plugins/urllauncher/url_launcher_plugin.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::urllauncher {
namespace {

// A fake opener in a directory of its own, put alone on PATH; `body` is the
// shell script after the lines that set $d to that directory and write the
// process id to "$d/pid".
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& body) {
    environment_.Set("PATH", dir_.path() + ":/usr/bin:/bin");
    std::string script = dir_ / OpenerCommand();
    // The temporary stream is closed at the end of this statement, before the script is run; on
    // Linux, executing a file still open for writing fails with ETXTBSY.
    std::ofstream(script) << "#!/bin/sh\nd='" << dir_.path() << "'\necho $$ > \"$d/pid\"\n" << body << "\n";
    chmod(script.c_str(), 0755);
  }

  std::string file(std::string_view name) const { return dir_ / name; }
  pid_t pid() const {
    // Stays 0 when the file is missing or still empty, which a caller must rule out: kill(0, 0)
    // would address the test's own process group.
    pid_t pid = 0;
    std::ifstream(file("pid")) >> pid;
    return pid;
  }

 private:
  test_kit::TempDir dir_{"opener"};
  test_kit::ScopedEnvironment environment_;
};

TEST(LaunchTest, OpenerExitStatusesDecideTheLegacyReply) {
  struct Case {
    const char* body;
    bool opened;
    std::string failure;
  };
  const std::string command = OpenerCommand();
  // The text in parentheses is expected for xdg-open alone, and status 9 has none even there.
  const bool xdg = command == "xdg-open";
  for (const Case& c : {Case{"exit 0", true, ""},
                        Case{"exit 1", false, command + " exited with status 1" +
                                                  (xdg ? " (error in command line syntax)" : "")},
                        Case{"exit 3", false, command + " exited with status 3" +
                                                  (xdg ? " (a required tool could not be found)" : "")},
                        Case{"exit 4", false, command + " exited with status 4" + (xdg ? " (the action failed)" : "")},
                        Case{"exit 9", false, command + " exited with status 9"},
                        Case{"kill -TERM $$", false, command + " was ended by signal 15"}}) {
    FakeOpener opener(c.body);
    auto outcome = LaunchUrl(SystemRunner(), "https://example.org/");
    ASSERT_TRUE(outcome.ok()) << c.body << ": " << outcome.error().message();
    EXPECT_EQ(outcome->opened, c.opened) << c.body;
    EXPECT_EQ(outcome->failure, c.failure) << c.body;

    UrlLauncherPlugin plugin;
    test_kit::ChannelHarness harness;
    ASSERT_TRUE(harness.Init(plugin).ok());
    auto reply = harness.Call("plugins.flutter.io/url_launcher", "launch",
                              Value(ValueMap{{Value("url"), Value("https://example.org/")},
                                             {Value("useWebView"), Value(false)}}));
    ASSERT_TRUE(reply.is_success()) << c.body << ": " << reply.message;
    EXPECT_EQ(reply.value, Value(c.opened)) << c.body;
  }
}

// An opener that does not end is given up on with an error naming it; it
// is still reaped when it ends later, leaving no zombie behind.
TEST(LaunchTest, HangingOpenerIsGivenUpOnAndReapedLater) {
  // The script loops until the test creates "release", so the 1 s deadline passes while it is
  // still running.
  FakeOpener opener("while [ ! -f \"$d/release\" ]; do sleep 0.02; done");
  auto exit = RunOpener(OpenerCommand(), "https://example.org/", std::chrono::seconds(1));
  ASSERT_FALSE(exit.ok());
  EXPECT_EQ(exit.error().message(), std::string(OpenerCommand()) + " did not end within 1 s");

  const pid_t pid = opener.pid();
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only checks that the process exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "the opener should still be running";
  std::ofstream{opener.file("release")};
  // A zombie still answers kill(pid, 0); a reaped process does not.
  bool gone = false;
  // Up to 1000 waits of 20 ms, about 20 s, give the script time to see the file and the detached
  // reaper time to collect it.
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = ::kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the opener was not reaped";
}

TEST(LaunchTest, MissingOpenerFailsToStart) {
  test_kit::TempDir empty;
  test_kit::ScopedEnvironment environment;
  // An empty directory as the whole PATH hides an opener installed on the machine, so the search
  // fails before anything is spawned.
  environment.Set("PATH", empty.path());
  auto outcome = LaunchUrl(SystemRunner(), "https://example.org/");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message(),
            std::string("exec: \"") + OpenerCommand() + "\": executable file not found in $PATH");
}

TEST(LaunchTest, Schemes) {
  for (const char* url : {"https://example.org/", "mailto:x@example.org", "x-rumo+v1.2-a:thing", "a:", "file:///tmp"}) {
    EXPECT_TRUE(HasScheme(url)) << url;
  }
  // "1http" and "-x" do not start with a letter, "a_b" holds an underscore, and "example.org" has
  // no colon at all.
  for (const char* url : {"", "not a url", "/tmp/x", ":x", "1http://x", "ht tp://x", "example.org", "-x:y",
                          "a_b:c"}) {
    EXPECT_FALSE(HasScheme(url)) << url;
  }
}

}  // namespace
}  // namespace rumo::urllauncher
