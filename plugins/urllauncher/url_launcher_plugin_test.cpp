#include "plugins/urllauncher/url_launcher_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "plugins/urllauncher/opener.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::urllauncher {
namespace {

namespace fs = std::filesystem;
constexpr const char* kChannel = "plugins.flutter.io/url_launcher";

class UrlLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("PATH", dir_);
    ASSERT_TRUE(harness_.Init(plugin_).ok());
  }

  // A fake opener that records its arguments, one per line; the record
  // appears whole (renamed into place), so a reader never sees it half written.
  void InstallFakeOpener() {
    std::string script = dir_ + "/" + OpenerCommand();
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" << dir_ << "/args.tmp\"; done\n"
                          << "/bin/mv \"" << dir_ << "/args.tmp\" \"" << dir_ << "/args\"\n";
    chmod(script.c_str(), 0755);
  }

  std::string RecordedArgs() {
    for (int i = 0; i < 200 && !fs::exists(dir_ + "/args"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ + "/args");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  Value Args(const char* url, bool web_view = false) {
    return Value(ValueMap{{Value("url"), Value(url)}, {Value("useWebView"), Value(web_view)}});
  }

  test_kit::TempDir temp_{"urllauncher"};
  const std::string dir_ = temp_.path();
  test_kit::ScopedEnvironment environment_;
  UrlLauncherPlugin plugin_;
  test_kit::ChannelHarness harness_;
};

TEST_F(UrlLauncherTest, LaunchHandsTheUrlToTheOpenerAsItCame) {
  InstallFakeOpener();
  auto reply = harness_.Call(kChannel, "launch", Args("not a url, still passed", true));
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value(true));
  EXPECT_EQ(RecordedArgs(), "not a url, still passed\n");
}

TEST_F(UrlLauncherTest, Failures) {
  // No opener on the search path.
  auto reply = harness_.Call(kChannel, "launch", Args("https://example.org"));
  EXPECT_EQ(reply.message, std::string("exec: \"") + OpenerCommand() + "\": executable file not found in $PATH");
  // Empty url: refused before "useWebView" is looked at.
  reply = harness_.Call(kChannel, "launch", Value(ValueMap{{Value("url"), Value("")}}));
  EXPECT_EQ(reply.message, "url is empty");
  // Arguments of the wrong kind.
  for (const Value& bad : {Value("x"), Value(ValueMap{}), Value(ValueMap{{Value("url"), Value(int32_t{5})}}),
                           Value(ValueMap{{Value("url"), Value("x")}})}) {
    reply = harness_.Call(kChannel, "launch", bad);
    EXPECT_TRUE(reply.is_error());
    EXPECT_EQ(reply.code, "error");
  }
}

// A url the opener would take for an option is refused before anything is
// started: the starter, which records its calls as they are made, is never
// called, while a good url through the same plugin is.
TEST(UrlLauncherRefusalTest, LeadingDashStartsNothing) {
  std::vector<std::string> started;
  UrlLauncherPlugin plugin([&started](const std::string& command, const std::string& argument) {
    started.push_back(command + " " + argument);
    return Result<OpenerExit>(OpenerExit{});
  });
  test_kit::ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  auto launch = [&harness](const char* url) {
    return harness.Call(kChannel, "launch",
                        Value(ValueMap{{Value("url"), Value(url)}, {Value("useWebView"), Value(false)}}));
  };
  for (const char* url : {"--help", "-x", "-"}) {
    auto reply = launch(url);
    EXPECT_TRUE(reply.is_error()) << url;
    EXPECT_EQ(reply.message, "url must not begin with \"-\"") << url;
  }
  EXPECT_TRUE(started.empty());
  auto reply = launch("https://example.org/-x");
  EXPECT_EQ(reply.value, Value(true));
  EXPECT_EQ(started, std::vector<std::string>{std::string(OpenerCommand()) + " https://example.org/-x"});
}

// canLaunch asks the handler lookup only about URLs the opener may be given
// and that have a scheme.
TEST(UrlLauncherCanLaunchTest, AsksTheLookupAboutUrlsWithASchemeOnly) {
  std::vector<std::string> asked;
  UrlLauncherPlugin plugin({}, [&asked](const std::string& url) {
    asked.push_back(url);
    return url.starts_with("https:");
  });
  test_kit::ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  struct Case {
    const char* url;
    bool expected;
  };
  for (const Case& c : {Case{"https://example.org/", true}, Case{"gopher://example.org/", false},
                        Case{"not a url", false}, Case{"", false}, Case{"-x:y", false}, Case{"/tmp/x", false}}) {
    auto reply = harness.Call(kChannel, "canLaunch", Value(ValueMap{{Value("url"), Value(c.url)}}));
    EXPECT_EQ(reply.value, Value(c.expected)) << c.url;
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"https://example.org/", "gopher://example.org/"}));
  EXPECT_TRUE(harness.Call(kChannel, "canLaunch", Value(ValueMap{})).is_error());
}

TEST_F(UrlLauncherTest, CloseWebView) {
  auto reply = harness_.Call(kChannel, "closeWebView", Value(int32_t{1}));
  EXPECT_TRUE(reply.is_success());
  EXPECT_TRUE(reply.value.is_null());
}

}  // namespace
}  // namespace rumo::urllauncher
