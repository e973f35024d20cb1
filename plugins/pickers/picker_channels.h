// Test set-up shared by the chooser channel tests: both chooser plugins
// started in one harness, with fake chooser commands on the search path.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "plugins/pickers/fake_chooser.h"
#include "plugins/pickers/file_picker_plugin.h"
#include "plugins/pickers/image_picker_plugin.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/output_capture.h"

namespace rumo::pickers::test_kit {

inline constexpr char kImageChannel[] = "plugins.flutter.io/image_picker";
inline constexpr char kFileChannel[] = "miguelruivo.flutter.plugins.filepicker";

class PickerChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness_.Init(image_picker_).ok());
    ASSERT_TRUE(harness_.Init(file_picker_).ok());
  }
  // A test that failed while a chooser was held must not leave its task
  // waiting when the harness shuts down.
  void TearDown() override { fakes_.Release(); }

  rumo::test_kit::Reply CallImage(const std::string& method, const Value& args) {
    return harness_.Call(kImageChannel, method, args);
  }
  rumo::test_kit::Reply CallFile(const std::string& method, const Value& args) {
    return harness_.Call(kFileChannel, method, args);
  }

  // The only run so far; fails the test when there was not exactly one.
  std::vector<std::string> OnlyRun() {
    auto runs = fakes_.Runs();
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? std::vector<std::string>{} : runs.front();
  }

  FakeChoosers fakes_;
  rumo::test_kit::ChannelHarness harness_;
  ImagePickerPlugin image_picker_;
  FilePickerPlugin file_picker_;
};

using rumo::test_kit::StdoutCapture;

inline std::vector<std::string> Osascript(const std::string& script) { return {"osascript", "-e", script}; }

}  // namespace rumo::pickers::test_kit
