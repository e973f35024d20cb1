/*
 * Checks how the preferences plugin starts the extra channels passed to its constructor. Recording
 * channels append a line to a log owned by the test whenever they are served, so the log shows
 * which of them ran, in what order, and whether the store was open by then. One test runs the
 * start through a success and a failure in the middle; the other makes the plugin's own set-up
 * fail and expects an empty log.
 */
#include "plugins/preferences/store_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/preferences/shared_preferences_plugin.h"
#include "plugins/preferences/test_support.h"
#include "shell/testing/channel_harness.h"

namespace rumo::preferences {
namespace {

// Records what it was handed, and answers `result`.
class RecordingChannels : public StoreChannels {
 public:
  RecordingChannels(std::vector<std::string>& log, std::string name, Status result = Status::Ok())
      : log_(log), name_(std::move(name)), result_(std::move(result)) {}

  Status Serve(Messenger&, SharedPreferencesPlugin& owner) override {
    // The store is looked at during the call itself, so the entry tells whether it was open at
    // that moment, not merely by the end of the start.
    log_.push_back(name_ + (owner.store() != nullptr ? " over an open store" : " without a store"));
    return result_;
  }

 private:
  // A reference, so the test's log has to be declared before the plugin that shares ownership of
  // these channels.
  std::vector<std::string>& log_;
  const std::string name_;
  const Status result_;
};

struct Case {
  const char* name;
  Status second;                    // what the second channels answer
  std::vector<std::string> served;  // in order
  std::string start_error;          // empty: the start succeeds
};

TEST(StoreChannelsTest, StartedInOrderOverTheOpenStoreAndTheirFailureFailsTheStart) {
  const Case cases[] = {
      {"all start",
       Status::Ok(),
       {"first over an open store", "second over an open store", "third over an open store"},
       ""},
      {"the second fails", Error("no such thing"), {"first over an open store", "second over an open store"},
       "no such thing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_kit::TempHome home;
    std::vector<std::string> served;
    SharedPreferencesPlugin plugin("q7", "rumo1",
                                   {std::make_shared<RecordingChannels>(served, "first"),
                                    std::make_shared<RecordingChannels>(served, "second", c.second),
                                    std::make_shared<RecordingChannels>(served, "third")});
    rumo::test_kit::ChannelHarness harness;
    const Status started = harness.Init(plugin);
    // In the failing case "third" must be missing: the first error ends the start, and channels
    // later in the list are not served.
    EXPECT_EQ(served, c.served);
    if (c.start_error.empty()) {
      EXPECT_TRUE(started.ok()) << started.error().message();
    } else {
      ASSERT_FALSE(started.ok());
      EXPECT_EQ(started.error().message(), c.start_error);
    }
  }
}

TEST(StoreChannelsTest, NotStartedWhenTheStoreCannotBeSetUp) {
  test_kit::TempHome home;
  std::vector<std::string> served;
  // The empty first argument is what makes this start fail; the channel would answer Ok if it were
  // served.
  SharedPreferencesPlugin plugin("", "rumo1", {std::make_shared<RecordingChannels>(served, "first")});
  rumo::test_kit::ChannelHarness harness;
  EXPECT_FALSE(harness.Init(plugin).ok());
  EXPECT_TRUE(served.empty());
}

}  // namespace
}  // namespace rumo::preferences
