/*
 * Gives the preferences tests their scratch HOME, a plugin that can be called through a harness,
 * and a second view of the store through an external Python tool. RunPlyvel runs that tool to its
 * end and collects its output, which DumpWithPlyvel decodes from hex into records. HeldByPlyvel
 * instead leaves the tool running, so that a test can meet a store opened by another process.
 */
#include "plugins/preferences/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace rumo::preferences::test_kit {

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string PlyvelCommand(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), RUMO_PLYVEL_TOOL);
  std::string command = "/usr/bin/python3";
  for (const std::string& argument : arguments) {
    command += ' ';
    command += ShellQuote(argument);
  }
  return command;
}

}  // namespace

TempHome::TempHome() {
  environment_.Set("HOME", path_);
  environment_.Set("XDG_DATA_HOME", path_ + "/.local/share");
  environment_.Set("XDG_CONFIG_HOME", path_ + "/.config");
  environment_.Set("XDG_CACHE_HOME", path_ + "/.cache");
}

TempHome::~TempHome() = default;

// Spelled out instead of calling the StorePath function under test, so a change of layout there
// shows up as a mismatch. It has to agree with RunningPlugin's default vendor and application.
std::string TempHome::StorePath() const {
  return path_ + "/Library/Application Support/q7/rumo1/shared_preferences.leveldb";
}

RunningPlugin::RunningPlugin(std::string vendor, std::string application)
    : plugin_(std::make_unique<SharedPreferencesPlugin>(std::move(vendor), std::move(application))),
      harness_(std::make_unique<rumo::test_kit::ChannelHarness>()) {}

RunningPlugin::~RunningPlugin() {
  harness_.reset();
  plugin_.reset();
}

// The constructor only builds the two objects; this call is what hands the plugin to the harness.
Status RunningPlugin::Start() { return harness_->Init(*plugin_); }

rumo::test_kit::Reply RunningPlugin::Call(const std::string& method, const Value& arguments) {
  return harness_->Call(kChannel, method, arguments);
}

ValueMap RunningPlugin::GetAll() {
  rumo::test_kit::Reply reply = Call("getAll");
  EXPECT_TRUE(reply.is_success()) << reply.message;
  // These failures are not fatal: the test goes on with an empty map, so later comparisons may
  // fail as well.
  if (!reply.is_success() || !reply.value.is(ValueKind::kMap)) {
    ADD_FAILURE() << "getAll replied " << DebugString(reply.value);
    return {};
  }
  return reply.value.AsMap();
}

Value KeyValue(std::string key, Value value) {
  return Value(ValueMap{{Value("key"), Value(std::move(key))}, {Value("value"), std::move(value)}});
}

Value KeyOnly(std::string key) { return Value(ValueMap{{Value("key"), Value(std::move(key))}}); }

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads two digits at a time, so "6b76" gives "kv"; an odd last digit is ignored, and an empty
// field gives an empty string.
std::string Unhex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

CommandResult RunPlyvel(const std::vector<std::string>& arguments) {
  CommandResult result;
  FILE* pipe = ::popen(PlyvelCommand(arguments).c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code. -1 stands for an end other than a normal exit,
  // and is also what a failed popen leaves in the result.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::pair<std::string, std::string>> DumpWithPlyvel(const std::string& store) {
  CommandResult dumped = RunPlyvel({"dump", store});
  EXPECT_EQ(dumped.exit_status, 0) << dumped.output;
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream lines(dumped.output);
  // An empty key or value prints as an empty hex field; lines keep the pair.
  for (std::string line; std::getline(lines, line);) {
    // A line is the key in hex, a space, then the value in hex: "6b 76" is ("k", "v"). With an
    // empty key the space is at position 0.
    const size_t space = line.find(' ');
    records.emplace_back(Unhex(line.substr(0, space)), Unhex(line.substr(space + 1)));
  }
  return records;
}

HeldByPlyvel::HeldByPlyvel(const std::string& store) {
  const std::string marker = store + ".held";
  pipe_ = ::popen(PlyvelCommand({"hold", store, marker}).c_str(), "w");
  if (pipe_ == nullptr) return;
  // The marker appears once the other process has the store open.
  for (int i = 0; i < 1000 && !holding_; ++i) {
    struct stat info {};
    holding_ = ::stat(marker.c_str(), &info) == 0;
    if (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::unlink(marker.c_str());
}

HeldByPlyvel::~HeldByPlyvel() {
  // pclose also waits for the process to end, so the store is no longer held once the destructor
  // returns.
  if (pipe_ != nullptr) ::pclose(pipe_);  // closing its input lets it close the store and exit
}

}  // namespace rumo::preferences::test_kit
