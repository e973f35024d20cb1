// Shared pieces of the preferences tests: a throw-away HOME, a plugin running
// behind a channel harness, and the independent plyvel tool.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/preferences/shared_preferences_plugin.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::preferences::test_kit {

inline constexpr const char* kChannel = "plugins.flutter.io/shared_preferences";

// A temporary directory set as HOME (and as the XDG directories) for the
// life of the object; the previous environment comes back afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  // The store directory for the identity q7/rumo1.
  std::string StorePath() const;

 private:
  rumo::test_kit::TempDir dir_{"rumo-prefs"};
  std::string path_ = dir_.path();
  rumo::test_kit::ScopedEnvironment environment_;
};

// One plugin instance with the identity q7/rumo1 behind its own harness.
class RunningPlugin {
 public:
  RunningPlugin(std::string vendor = "q7", std::string application = "rumo1");
  ~RunningPlugin();

  // InitPlugin's result.
  Status Start();
  rumo::test_kit::Reply Call(const std::string& method, const Value& arguments = Value());
  // The map that "getAll" replied; fails the test on any other reply.
  ValueMap GetAll();
  rumo::test_kit::ChannelHarness& harness() { return *harness_; }
  SharedPreferencesPlugin& plugin() { return *plugin_; }

 private:
  std::unique_ptr<SharedPreferencesPlugin> plugin_;
  // Declared last so that it is destroyed first: no call is in flight when
  // the plugin (and with it the store) goes.
  std::unique_ptr<rumo::test_kit::ChannelHarness> harness_;
};

// {"key": key, "value": value}.
Value KeyValue(std::string key, Value value);
// {"key": key}.
Value KeyOnly(std::string key);

std::string Hex(std::string_view bytes);
std::string Hex(const std::vector<uint8_t>& bytes);
std::string Unhex(std::string_view hex);

struct CommandResult {
  int exit_status = -1;
  std::string output;
};
// Runs the plyvel tool with `arguments` (shell-quoted here) and collects its
// standard output.
CommandResult RunPlyvel(const std::vector<std::string>& arguments);
// Records as the plyvel tool's "dump" lists them: (key bytes, value bytes).
std::vector<std::pair<std::string, std::string>> DumpWithPlyvel(const std::string& store);

// Another process (plyvel) that keeps the store open, and so its lock, for the
// life of the object.
class HeldByPlyvel {
 public:
  explicit HeldByPlyvel(const std::string& store);
  ~HeldByPlyvel();
  HeldByPlyvel(const HeldByPlyvel&) = delete;
  HeldByPlyvel& operator=(const HeldByPlyvel&) = delete;
  // Whether the other process got the store open.
  bool holding() const { return holding_; }

 private:
  FILE* pipe_ = nullptr;
  bool holding_ = false;
};

}  // namespace rumo::preferences::test_kit
