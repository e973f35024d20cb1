// Shared by the object storage tests: one loopback test server for the
// whole test program, scratch files, and a listener that records events.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/objectstorage/progress.h"
#include "plugins/objectstorage/testing/oss_test_server.h"

namespace rumo::objectstorage::testing {

// A fresh directory per call, under the test program's scratch area.
inline std::string MakeScratchDir() {
  std::string pattern = ::testing::TempDir() + "/oss_test_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// The server, started on first use and stopped when the program ends. The
// process trusts its CA through SSL_CERT_FILE, as the host would be told.
inline OssTestServer& SharedServer() {
  static std::unique_ptr<OssTestServer> server = [] {
    auto started = std::make_unique<OssTestServer>(MakeScratchDir());
    setenv("SSL_CERT_FILE", started->ca_file().c_str(), 1);
    return started;
  }();
  return *server;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Content that is not one byte repeated, so misplaced pieces show.
inline std::string PatternContent(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return content;
}

// Waits (up to 10 s) until the calling thread is the only one left. The
// shell's task pool lets its workers finish exiting after it is destroyed;
// a worker still running its thread-exit cleanup (OpenSSL frees its
// per-thread error state there) when the test program ends reads as a leak
// to LeakSanitizer.
inline void WaitForOtherThreadsToEnd() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    if (std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)) <= 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class RecordingListener : public ProgressListener {
 public:
  void ProgressChanged(const ProgressEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<ProgressEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<ProgressEvent> events_;
};

}  // namespace rumo::objectstorage::testing
