/*
 * Drives the path channel through a harness and compares the replies with literal paths. Most
 * tests follow one order: a PathEnvironment clears the path variables, the test sets its own, and
 * only then a PathChannel is built, because its constructor reads the environment at that moment.
 * The remaining tests use the plugin directly, to check the constructor that takes the directories
 * of process start and the errors for a missing vendor or application name.
 */
#include "plugins/paths/path_provider_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "plugins/paths/test_env.h"
#include "shell/base/path_join.h"
#include "shell/testing/channel_harness.h"

namespace rumo::paths {
namespace {

using rumo::test_kit::ChannelHarness;
using rumo::test_kit::Reply;

constexpr char kChannel[] = "plugins.flutter.io/path_provider";
// The directory need not exist, since the plugin only computes paths. The expected replies below
// spell it out, so a change here must be made there too.
constexpr char kHome[] = "/tmp/rumo-paths-home";

// Starts the plugin with the identity of the host and the directories the
// environment gives now.
class PathChannel {
 public:
  PathChannel() : plugin_("q7", "rumo1", BaseDirectories::FromEnvironment()) {
    // Uses EXPECT rather than ASSERT because a fatal assertion returns from the function, which
    // gtest does not allow in a constructor. A failed init is recorded and the test goes on.
    Status status = harness_.Init(plugin_);
    EXPECT_TRUE(status.ok()) << status.error().message();
  }
  Reply Call(const std::string& method, const Value& args = Value()) { return harness_.Call(kChannel, method, args); }
  // An error or empty reply is recorded as a failure and gives "", so the caller's comparison
  // still runs instead of reading a value that is not there.
  std::string Path(const std::string& method) {
    Reply reply = Call(method);
    EXPECT_TRUE(reply.is_success()) << method << ": " << reply.message;
    return reply.is_success() ? reply.value.AsString() : "";
  }

 private:
  ChannelHarness harness_;
  PathProviderPlugin plugin_;
};

TEST(PathProviderPluginTest, RepliesWithHomeSetAndNoXdgVariables) {
  test_kit::PathEnvironment env;
  env.Set("HOME", kHome);
  PathChannel channel;
  // The pattern is home, the default directory, vendor, application: with no XDG_CACHE_HOME the
  // cache home falls back to Library/Caches under HOME.
  EXPECT_EQ(channel.Path("getTemporaryDirectory"), "/tmp/rumo-paths-home/Library/Caches/q7/rumo1");
  EXPECT_EQ(channel.Path("getApplicationSupportDirectory"),
            "/tmp/rumo-paths-home/Library/Application Support/q7/rumo1");
  // Documents: the per-application directory under Library/Preferences.
  EXPECT_EQ(channel.Path("getApplicationDocumentsDirectory"), "/tmp/rumo-paths-home/Library/Preferences/q7/rumo1");
  // Downloads are shared between applications, so neither vendor nor application is appended.
  EXPECT_EQ(channel.Path("getDownloadsDirectory"), "/tmp/rumo-paths-home/Downloads");
  // The one reply that does not depend on HOME; its trailing slash is part of the expected value.
  EXPECT_EQ(channel.Path("getLibraryDirectory"), "/Library/");
  EXPECT_EQ(channel.Path("getApplicationCacheDirectory"), "/tmp/rumo-paths-home/Library/Caches/q7/rumo1");
}

TEST(PathProviderPluginTest, RepliesFollowTheEnvironment) {
  // The cases pin down how a variable is read. A leading "~/" or "$HOME" is replaced by the home
  // directory, a relative value such as "rel/data" is ignored in favour of the default, and
  // joining cleans repeated slashes: "/c//d/" with vendor and application gives "/c/d/q7/rumo1".
  // Each variable moves only its own directory, so setting the data and config homes leaves the
  // cache directory at its default.
  const struct {
    std::map<std::string, std::string> env;  // HOME is kHome unless given
    const char* method;
    const char* reply;
  } cases[] = {
      {{{"XDG_CACHE_HOME", "~/cache"}}, "getTemporaryDirectory", "/tmp/rumo-paths-home/cache/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "~/"}}, "getTemporaryDirectory", "/tmp/rumo-paths-home/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "$HOME/tmp"}}, "getTemporaryDirectory", "/tmp/rumo-paths-home/tmp/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "/c//d/"}}, "getTemporaryDirectory", "/c/d/q7/rumo1"},
      {{{"XDG_DATA_HOME", "/data/"}}, "getApplicationSupportDirectory", "/data/q7/rumo1"},
      {{{"XDG_DATA_HOME", "rel/data"}},
       "getApplicationSupportDirectory",
       "/tmp/rumo-paths-home/Library/Application Support/q7/rumo1"},
      {{{"XDG_CONFIG_HOME", "//conf///x//"}}, "getApplicationDocumentsDirectory", "/conf/x/q7/rumo1"},
      {{{"XDG_CONFIG_HOME", "$HOME"}}, "getApplicationDocumentsDirectory", "/tmp/rumo-paths-home/q7/rumo1"},
      // The downloads directory is returned exactly as set.
      {{{"XDG_DOWNLOAD_DIR", "/dl//here/"}}, "getDownloadsDirectory", "/dl//here/"},
      {{{"XDG_DOWNLOAD_DIR", "~/dl/"}}, "getDownloadsDirectory", "/tmp/rumo-paths-home/dl"},
      {{{"XDG_DOWNLOAD_DIR", "dl"}}, "getDownloadsDirectory", "/tmp/rumo-paths-home/Downloads"},
      {{{"XDG_CACHE_HOME", "/x"}, {"XDG_DATA_HOME", "/x"}}, "getLibraryDirectory", "/Library/"},
      {{{"HOME", "/"}}, "getLibraryDirectory", "/Library/"},
      {{{"HOME", "/"}}, "getTemporaryDirectory", "/Library/Caches/q7/rumo1"},
      // No home: relative paths, "~" not expanded.
      {{{"HOME", ""}}, "getTemporaryDirectory", "Library/Caches/q7/rumo1"},
      {{{"HOME", ""}}, "getApplicationSupportDirectory", "Library/Application Support/q7/rumo1"},
      {{{"HOME", ""}}, "getApplicationDocumentsDirectory", "Library/Preferences/q7/rumo1"},
      {{{"HOME", ""}}, "getDownloadsDirectory", "Downloads"},
      {{{"HOME", ""}, {"XDG_CACHE_HOME", "~/c"}}, "getTemporaryDirectory", "Library/Caches/q7/rumo1"},
      {{{"HOME", ""}, {"XDG_CACHE_HOME", "/abs"}}, "getTemporaryDirectory", "/abs/q7/rumo1"},
      // The application cache follows the cache home by the same rules.
      {{{"XDG_CACHE_HOME", "~/cache"}}, "getApplicationCacheDirectory", "/tmp/rumo-paths-home/cache/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "$HOME/tmp"}}, "getApplicationCacheDirectory", "/tmp/rumo-paths-home/tmp/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "/c//d/"}}, "getApplicationCacheDirectory", "/c/d/q7/rumo1"},
      {{{"XDG_CACHE_HOME", "rel/cache"}}, "getApplicationCacheDirectory", "/tmp/rumo-paths-home/Library/Caches/q7/rumo1"},
      {{{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}}, "getApplicationCacheDirectory",
       "/tmp/rumo-paths-home/Library/Caches/q7/rumo1"},
      {{{"HOME", ""}}, "getApplicationCacheDirectory", "Library/Caches/q7/rumo1"},
      {{{"HOME", ""}, {"XDG_CACHE_HOME", "/abs"}}, "getApplicationCacheDirectory", "/abs/q7/rumo1"},
  };
  for (const auto& c : cases) {
    // A new environment for each case keeps the variables of one case from reaching the next.
    test_kit::PathEnvironment env;
    env.Set("HOME", kHome);
    // Runs after HOME has its default, so a case can override it. An empty HOME in the table
    // stands for an unset variable, not for one set to the empty string.
    for (const auto& [name, value] : c.env) {
      if (name == "HOME" && value.empty()) {
        env.Unset("HOME");
      } else {
        env.Set(name, value);
      }
    }
    PathChannel channel;
    std::string description = c.method;
    for (const auto& [name, value] : c.env) description += " " + name + "=" + value;
    // Names the case in a failure message, for example "getTemporaryDirectory
    // XDG_CACHE_HOME=~/cache"; without it every case would fail at the same line with no hint
    // which one it was.
    SCOPED_TRACE(description);
    EXPECT_EQ(channel.Path(c.method), c.reply);
  }
}

TEST(PathProviderPluginTest, ChangingTheEnvironmentLaterChangesNothing) {
  test_kit::PathEnvironment env;
  env.Set("HOME", kHome);
  env.Set("XDG_CACHE_HOME", "/first/cache");
  PathChannel channel;
  EXPECT_EQ(channel.Path("getTemporaryDirectory"), "/first/cache/q7/rumo1");

  // Changes both a variable that was set when the channel was built and one that was not. The
  // download directory must stay at the default under the first home, which shows that the absence
  // of a variable is fixed as well.
  env.Set("HOME", "/other-home");
  env.Set("XDG_CACHE_HOME", "/second/cache");
  env.Set("XDG_DOWNLOAD_DIR", "/second/downloads");
  EXPECT_EQ(channel.Path("getTemporaryDirectory"), "/first/cache/q7/rumo1");
  EXPECT_EQ(channel.Path("getDownloadsDirectory"), "/tmp/rumo-paths-home/Downloads");
}

TEST(PathProviderPluginTest, HostConstructorUsesTheDirectoriesOfProcessStart) {
  test_kit::PathEnvironment env;
  env.Set("HOME", kHome);
  env.Set("XDG_CACHE_HOME", "/set/after/start");
  // The constructor without base directories is the one under test; PathChannel always passes its
  // own.
  PathProviderPlugin plugin("q7", "rumo1");
  ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  Reply reply = harness.Call(kChannel, "getTemporaryDirectory");
  ASSERT_TRUE(reply.is_success());
  // The environment the test process started with is not known here, so the expected path is built
  // from AtProcessStart() instead of being written out. The second check fails if the constructor
  // reads the variables set above.
  EXPECT_EQ(reply.value.AsString(), JoinPath({BaseDirectories::AtProcessStart().cache_home, "q7", "rumo1"}));
  EXPECT_NE(reply.value.AsString(), "/set/after/start/q7/rumo1");
}

TEST(PathProviderPluginTest, UnsupportedMethodsReplyWithAnError) {
  test_kit::PathEnvironment env;
  env.Set("HOME", kHome);
  PathChannel channel;
  for (const char* method : {"getStorageDirectory", "getExternalCacheDirectories", "getExternalStorageDirectories"}) {
    // The argument is there to show that it makes no difference: the error is the same whatever is
    // passed.
    Reply reply = channel.Call(method, ValueMap{{"type", 1}});
    ASSERT_TRUE(reply.is_error()) << method;
    EXPECT_EQ(reply.code, "error");
    EXPECT_EQ(reply.message, "This channel is not supported");
    EXPECT_TRUE(reply.details.is_null());
  }
}

TEST(PathProviderPluginTest, ArgumentsAreIgnoredAndUnknownMethodsGetTheEmptyReply) {
  test_kit::PathEnvironment env;
  env.Set("HOME", kHome);
  PathChannel channel;
  Reply reply = channel.Call("getTemporaryDirectory", ValueList{Value(1), Value("x")});
  ASSERT_TRUE(reply.is_success());
  EXPECT_EQ(reply.value.AsString(), "/tmp/rumo-paths-home/Library/Caches/q7/rumo1");
  // A method without a handler gets the empty reply, which is distinct from the error reply of the
  // unsupported methods.
  EXPECT_TRUE(channel.Call("getDocumentsDirectory").is_empty());
}

TEST(PathProviderPluginTest, InitRequiresTheIdentity) {
  const struct {
    const char* vendor;
    const char* application;
    const char* error;
  } cases[] = {
      {"", "rumo1", "PathProviderPlugin.VendorName must be set"},
      {"", "", "PathProviderPlugin.VendorName must be set"},
      {"q7", "", "PathProviderPlugin.ApplicationName must be set"},
  };
  for (const auto& c : cases) {
    // Empty base directories are enough, because the names are checked before any path is
    // computed.
    PathProviderPlugin plugin(c.vendor, c.application, BaseDirectories{});
    ChannelHarness harness;
    Status status = harness.Init(plugin);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), c.error);
    // The channel was not opened.
    EXPECT_TRUE(harness.Call(kChannel, "getLibraryDirectory").is_empty());
  }
}

}  // namespace
}  // namespace rumo::paths
