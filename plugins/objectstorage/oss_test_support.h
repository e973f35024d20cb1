// Shared by the object storage tests: one loopback test server for the
// whole test program, scratch files, and a listener that records events.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/objectstorage/oss_client.h"
#include "plugins/objectstorage/progress.h"
#include "plugins/objectstorage/testing/oss_test_server.h"
#include "shell/testing/scoped_environment.h"

namespace rumo::objectstorage::test_kit {

// The client's defaults with retries that wait milliseconds, not the
// fraction of a second a real client waits: the tests that retry stay fast.
inline ClientOptions QuickRetries() {
  ClientOptions options;
  options.retry.base_delay = std::chrono::milliseconds(5);
  return options;
}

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

// LC_CTYPE switched to an 8-bit Latin-1 locale for the life of the object,
// in which bytes of UTF-8 text count as letters to <cctype>. When no such
// locale is installed, one is generated with localedef (once per program)
// and found through LOCPATH. active() is false, with the reason in why(),
// only when neither works.
class ScopedLatin1Locale {
 public:
  ScopedLatin1Locale() {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    before_ = before != nullptr ? before : "C";
    for (const char* name : {"en_US.ISO-8859-1", "en_US.iso88591", "de_DE.ISO-8859-1", "de_DE.iso88591"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr) {
        Check();
        return;
      }
    }
    static const std::string generated = [] {
      std::string dir = MakeScratchDir();
      std::string command = "localedef -i en_US -f ISO-8859-1 '" + dir + "/en_US.ISO-8859-1' >/dev/null 2>&1";
      int status = std::system(command.c_str());
      (void)status;  // localedef exits 1 after mere warnings: the directory tells
      return std::filesystem::exists(dir + "/en_US.ISO-8859-1/LC_CTYPE") ? dir : std::string();
    }();
    if (generated.empty()) {
      why_ = "no Latin-1 locale is installed and localedef could not make one";
      return;
    }
    environment_.Set("LOCPATH", generated);
    if (std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") == nullptr) {
      why_ = "the generated Latin-1 locale under " + generated + " does not load";
      return;
    }
    Check();
  }
  ~ScopedLatin1Locale() { std::setlocale(LC_CTYPE, before_.c_str()); }
  ScopedLatin1Locale(const ScopedLatin1Locale&) = delete;
  ScopedLatin1Locale& operator=(const ScopedLatin1Locale&) = delete;

  bool active() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  void Check() {
    // The point of the locale: the lead byte of "é" in UTF-8 is "Ã" in Latin-1.
    if (!std::isalnum(0xC3)) why_ = "the Latin-1 locale does not take 0xC3 for a letter";
  }

  rumo::test_kit::ScopedEnvironment environment_;
  std::string before_;
  std::string why_;
};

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

}  // namespace rumo::objectstorage::test_kit
