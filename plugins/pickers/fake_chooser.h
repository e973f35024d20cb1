// Test double for the chooser commands: a temporary directory whose bin/
// is the whole executable search path, holding fake "osascript" and
// "zenity" scripts. Each run records its arguments, prints the text the test
// set, writes noise on standard error and exits with the status the test
// set (or is killed by a signal). A run whose arguments contain a held
// pattern waits until the test releases it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::pickers::test_kit {

class FakeChoosers {
 public:
  FakeChoosers() {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "runs");
    std::filesystem::create_directories(dir_ / "go");
    std::filesystem::create_directories(dir_ / "home");
    environment_.Set("PATH", dir_ / "bin");
    environment_.Set("HOME", dir_ / "home");
  }
  ~FakeChoosers() { Release(); }
  FakeChoosers(const FakeChoosers&) = delete;
  FakeChoosers& operator=(const FakeChoosers&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Puts a fake command named `name` ("osascript" or "zenity") on the path.
  void Install(const std::string& name) {
    const std::filesystem::path script = dir_ / "bin" / name;
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "PATH=/usr/bin:/bin\n"
           "d='" << dir_.string() << "'\n"
           "run=\"$(date +%s%N)-$$\"\n"
           "printf '%s\\0' '" << name << "' \"$@\" > \"$d/$run.tmp\"\n"
           "mv \"$d/$run.tmp\" \"$d/runs/$run\"\n"
           "if [ -s \"$d/hold\" ] && printf '%s' \"$*\" | grep -q -F -f \"$d/hold\"; then\n"
           "  while [ ! -f \"$d/release\" ] && [ ! -f \"$d/go/$run\" ]; do sleep 0.02; done\n"
           "fi\n"
           "[ -f \"$d/stdout\" ] && cat \"$d/stdout\"\n"
           "echo 'noise on standard error' >&2\n"
           "[ -f \"$d/signal\" ] && kill -KILL $$\n"
           "exit \"$(cat \"$d/exit_code\" 2>/dev/null || echo 0)\"\n";
    out.close();
    ::chmod(script.c_str(), 0755);
  }

  void SetOutput(const std::string& text) { Write("stdout", text); }
  void SetExitCode(int code) { Write("exit_code", std::to_string(code)); }
  void KillBySignal() { Write("signal", "1"); }
  // Runs whose arguments contain `pattern` wait for Release().
  void Hold(const std::string& pattern) { Write("hold", pattern + "\n"); }
  void Release() { Write("release", "1"); }
  // Lets only the run with this index (oldest first) go on.
  void ReleaseRun(size_t index) {
    auto files = RunFiles();
    if (index < files.size()) std::ofstream(dir_ / "go" / files[index].filename()) << "1";
  }

  // The argument lists of the runs so far (command name first), oldest first.
  std::vector<std::vector<std::string>> Runs() const {
    std::vector<std::vector<std::string>> runs;
    for (const auto& file : RunFiles()) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::vector<std::string> arguments;
      std::string argument;
      for (char c : text.str()) {
        if (c == '\0') {
          arguments.push_back(argument);
          argument.clear();
        } else {
          argument += c;
        }
      }
      runs.push_back(arguments);
    }
    return runs;
  }

  // Waits until `count` runs have started; false after a few seconds.
  bool WaitForRuns(size_t count) const {
    for (int i = 0; i < 500; ++i) {
      if (Runs().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::vector<std::filesystem::path> RunFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "runs")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  void Write(const std::string& file, const std::string& text) {
    std::ofstream out(dir_ / file, std::ios::binary);
    out << text;
  }

  rumo::test_kit::TempDir temp_{"rumo-pickers"};
  const std::filesystem::path dir_ = temp_.path();
  rumo::test_kit::ScopedEnvironment environment_;
};

}  // namespace rumo::pickers::test_kit
