/*
 * Checks what getAll replies on the plugin's two channels. Each test builds its own plugin from a
 * project name, organization and version, initializes it through a ChannelHarness, then calls by
 * channel name and compares the whole reply, so an extra or missing entry fails too.
 */
#include "plugins/packageinfo/package_info_plugin.h"

#include <gtest/gtest.h>

#include "shell/testing/channel_harness.h"

namespace rumo::packageinfo {
namespace {

// "com.rumo1" and "rumo" join to the package name "com.rumo1.rumo", and "0.9.2" is expected as
// both version and build number.
TEST(PackageInfoPlugin, RepliesTheFourEntriesWhateverTheArgument) {
  PackageInfoPlugin plugin("rumo", "com.rumo1", "0.9.2");
  test_kit::ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  const Value expected(ValueMap{{Value("appName"), Value("rumo")},
                                {Value("packageName"), Value("com.rumo1.rumo")},
                                {Value("version"), Value("0.9.2")},
                                {Value("buildNumber"), Value("0.9.2")}});
  // The handler ignores its argument, so differing kinds of value must all get the same reply.
  for (const Value& argument : {Value(), Value(int32_t{4}), Value(ValueMap{})}) {
    auto reply = harness.Call("plugins.flutter.io/package_info", "getAll", argument);
    ASSERT_TRUE(reply.is_success());
    EXPECT_EQ(reply.value, expected);
  }
}

TEST(PackageInfoPlugin, TodaysChannelRepliesTheSameAndTwoEntriesMore) {
  PackageInfoPlugin plugin("rumo", "com.rumo1", "0.9.2");
  test_kit::ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  // The two further entries must be present even though they carry no information: an empty string
  // and a default Value.
  const Value expected(ValueMap{{Value("appName"), Value("rumo")},
                                {Value("packageName"), Value("com.rumo1.rumo")},
                                {Value("version"), Value("0.9.2")},
                                {Value("buildNumber"), Value("0.9.2")},
                                {Value("buildSignature"), Value("")},
                                {Value("installerStore"), Value()}});
  for (const Value& argument : {Value(), Value("x"), Value(ValueMap{})}) {
    auto reply = harness.Call("dev.fluttercommunity.plus/package_info", "getAll", argument);
    ASSERT_TRUE(reply.is_success());
    EXPECT_EQ(reply.value, expected);
  }
}

}  // namespace
}  // namespace rumo::packageinfo
