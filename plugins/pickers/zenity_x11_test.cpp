// The real chooser on a real (virtual) display: zenity under Xvfb, driven by
// xdotool the way a person would use it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plugins/pickers/applescript.h"
#include "plugins/pickers/child_process.h"
#include "plugins/pickers/file_picker_plugin.h"
#include "plugins/pickers/image_picker_plugin.h"
#include "shell/base/executable_search.h"
#include "shell/base/unique_fd.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

extern char** environ;

namespace rumo::pickers {
namespace {

using namespace std::chrono_literals;

// An X server on a free display, stopped when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    auto xvfb = FindExecutable("Xvfb");
    if (!xvfb) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    // Xvfb picks a free display itself and writes its number on fd 3.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, write_end.get(), 3);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int error = ::posix_spawn(&pid_, xvfb->c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      return;
    }
    write_end.Reset();
    std::string number;
    char c;
    pollfd polled{read_end.get(), POLLIN, 0};
    while (::poll(&polled, 1, 20000) > 0 && ::read(read_end.get(), &c, 1) == 1 && c != '\n') number += c;
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class ZenityUnderX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindExecutable("osascript")) GTEST_SKIP() << "osascript is on the path; zenity would not be used";
    for (const char* tool : {"Xvfb", "zenity", "xdotool", "timeout"}) {
      if (!FindExecutable(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    temp_ = std::make_unique<rumo::test_kit::TempDir>("rumo-zenity");
    dir_ = temp_->path();
    // Nothing of the real home directory is read or written.
    for (const char* sub : {"home", "config", "cache", "data", "runtime", "files"}) {
      std::filesystem::create_directories(dir_ / sub);
    }
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    SetEnv("HOME", dir_ / "home");
    SetEnv("XDG_CONFIG_HOME", dir_ / "config");
    SetEnv("XDG_CACHE_HOME", dir_ / "cache");
    SetEnv("XDG_DATA_HOME", dir_ / "data");
    SetEnv("XDG_RUNTIME_DIR", dir_ / "runtime");
    SetEnv("GSETTINGS_BACKEND", "memory");
    SetEnv("NO_AT_BRIDGE", "1");

    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    SetEnv("DISPLAY", display_->name());

    ASSERT_TRUE(harness_.Init(image_picker_).ok());
    ASSERT_TRUE(harness_.Init(file_picker_).ok());
  }

  void TearDown() override {
    display_.reset();
    environment_.reset();
    temp_.reset();
  }

  void SetEnv(const std::string& name, const std::filesystem::path& value) { environment_->Set(name, value); }

  std::string MakeFile(const std::string& name) {
    std::filesystem::path path = dir_ / "files" / name;
    std::ofstream(path) << "content";
    return path.string();
  }

  // Runs xdotool (bounded in time); its output.
  std::string Xdotool(std::vector<std::string> args) {
    std::vector<std::string> argv = {"timeout", "30", "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto output = RunProcess(*FindExecutable("timeout"), argv);
    EXPECT_TRUE(output.ok());
    if (!output.ok()) return "";
    EXPECT_EQ(output->exit_code, 0) << "xdotool " << args.front() << ": " << output->standard_error;
    return output->standard_output;
  }

  // Waits for the chooser titled `title` and gives it the keyboard.
  void FocusChooser(const std::string& title) {
    std::string windows = Xdotool({"search", "--sync", "--onlyvisible", "--name", title});
    std::string window = windows.substr(0, windows.find('\n'));
    ASSERT_FALSE(window.empty());
    Xdotool({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(500ms);  // let the chooser finish drawing
  }

  // Types a path into the chooser's location entry and accepts it, until
  // the chooser answers: on a busy machine a key sent while the chooser is
  // still building its window can be lost, so a few attempts are made.
  rumo::test_kit::Reply ChoosePath(const std::string& title, const std::string& path,
                                  std::future<rumo::test_kit::Reply>& reply) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      FocusChooser(title);
      Xdotool({"key", "ctrl+l"});
      std::this_thread::sleep_for(300ms);
      Xdotool({"key", "ctrl+a"});
      Xdotool({"type", "--delay", "20", path});
      std::this_thread::sleep_for(300ms);
      Xdotool({"key", "Return"});
      if (reply.wait_for(10s) == std::future_status::ready) return reply.get();
    }
    return Abandon(reply);
  }

  // Presses Escape on the chooser until it answers.
  rumo::test_kit::Reply Cancel(const std::string& title, std::future<rumo::test_kit::Reply>& reply) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      FocusChooser(title);
      Xdotool({"key", "Escape"});
      if (reply.wait_for(10s) == std::future_status::ready) return reply.get();
    }
    return Abandon(reply);
  }

  // Gives up on a chooser that never answered. Stopping the display ends
  // it, so that the call's task finishes before the harness goes.
  rumo::test_kit::Reply Abandon(std::future<rumo::test_kit::Reply>& reply) {
    ADD_FAILURE() << "the chooser did not answer";
    display_.reset();
    return reply.get();
  }

  std::unique_ptr<rumo::test_kit::TempDir> temp_;
  std::filesystem::path dir_;
  std::unique_ptr<rumo::test_kit::ScopedEnvironment> environment_ = std::make_unique<rumo::test_kit::ScopedEnvironment>();
  std::unique_ptr<VirtualDisplay> display_;
  rumo::test_kit::ChannelHarness harness_;
  ImagePickerPlugin image_picker_;
  FilePickerPlugin file_picker_;
};

TEST_F(ZenityUnderX11Test, ChosenImageIsReplied) {
  const std::string path = MakeFile("chosen picture.png");
  MakeFile("other.txt");
  auto reply = harness_.CallAsync("plugins.flutter.io/image_picker", "pickImage", ValueMap{{"source", 1}});
  auto result = ChoosePath("Select an image", path, reply);
  ASSERT_TRUE(result.is_success()) << result.message;
  EXPECT_EQ(result.value, Value(path));
}

TEST_F(ZenityUnderX11Test, MultipleSelectionRepliesAList) {
  const std::string path = MakeFile("report.pdf");
  auto reply = harness_.CallAsync("miguelruivo.flutter.plugins.filepicker", "custom",
                                  ValueMap{{"allowedExtensions", ValueList{Value("pdf")}},
                                           {"allowMultipleSelection", true}});
  auto result = ChoosePath("Select one or more files", path, reply);
  ASSERT_TRUE(result.is_success()) << result.message;
  EXPECT_EQ(result.value, Value(ValueList{Value(path)}));
}

TEST_F(ZenityUnderX11Test, CancelledChooserRepliesTheEmptyResult) {
  auto reply = harness_.CallAsync("miguelruivo.flutter.plugins.filepicker", "any",
                                  ValueMap{{"allowMultipleSelection", false}});
  auto result = Cancel("Select a file", reply);
  ASSERT_TRUE(result.is_success()) << result.message;
  EXPECT_EQ(result.value, Value(""));
}

}  // namespace
}  // namespace rumo::pickers
