// A store that could not be opened for lack of space: it starts closed,
// answers the open's error, and the first call after space came back opens
// it, once, however many calls arrive together.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <leveldb/env.h>

#include "plugins/preferences/preferences_store.h"
#include "shell/testing/temp_dir.h"

namespace rumo::preferences {
namespace {

// A disk that is full while `full` is set: no file can be written. Counts
// the store's opens by its lock.
class FullDiskEnv : public leveldb::EnvWrapper {
 public:
  FullDiskEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}

  std::atomic<bool> full{true};
  std::atomic<int> opens{0};
  // When set (before any call), only files whose names end so are refused.
  std::string only_suffix;

  leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override {
    if (Refused(name)) return NoSpace(name);
    return target()->NewWritableFile(name, result);
  }
  leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override {
    if (Refused(name)) return NoSpace(name);
    return target()->NewAppendableFile(name, result);
  }
  leveldb::Status LockFile(const std::string& name, leveldb::FileLock** lock) override {
    ++opens;
    return target()->LockFile(name, lock);
  }

 private:
  bool Refused(const std::string& name) const { return full && name.ends_with(only_suffix); }
  static leveldb::Status NoSpace(const std::string& name) { return leveldb::Status::IOError(name, std::strerror(ENOSPC)); }
};

// Runs `call` on `count` threads released together; the number that succeeded.
template <class Call>
int RunTogether(int count, const Call& call) {
  std::atomic<bool> go{false};
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      if (call(i).ok()) ++succeeded;
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  return succeeded;
}

TEST(DeferredOpen, OpensOnceWhenSpaceIsBack) {
  rumo::test_kit::TempDir dir("rumo-deferred");
  const std::string path = dir.path() + "/a/b/store";
  FullDiskEnv disk;

  auto now = PreferencesStore::Open(path, &disk);
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error().message(), "IO error: " + path + "/MANIFEST-000001: No space left on device");
  EXPECT_TRUE(PreferencesStore::MayPass(now.error()));

  std::unique_ptr<PreferencesStore> store = PreferencesStore::OpenLater(path, &disk);
  const std::string expected = "opening the store: " + now.error().message();
  const Status put = store->Put("k", ByteView());
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().message(), expected);
  const Status scanned = store->Scan("", [](std::string_view, ByteView) { return true; });
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(scanned.error().message(), expected);
  // Many calls together while the disk is full: every one fails with the
  // open's error, none gets a handle.
  EXPECT_EQ(RunTogether(16, [&](int) { return store->Put("k", ByteView()); }), 0);

  disk.full = false;
  const int opens_before = disk.opens;
  const std::string value = "v";
  const ByteView bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  EXPECT_EQ(RunTogether(16, [&](int i) { return store->Put("k" + std::to_string(i), bytes); }), 16);
  EXPECT_EQ(disk.opens - opens_before, 1);

  int records = 0;
  ASSERT_TRUE(store->Scan("k", [&](std::string_view, ByteView) { return ++records, true; }).ok());
  EXPECT_EQ(records, 16);
  EXPECT_EQ(disk.opens - opens_before, 1);
}

TEST(DeferredOpen, ANewStoreCutShortByAFullDiskIsCreatedLater) {
  // The disk fills between the new store's manifest and its CURRENT file:
  // LevelDB leaves the manifest behind, and no record anywhere.
  rumo::test_kit::TempDir dir("rumo-deferred");
  const std::string path = dir.path() + "/store";
  FullDiskEnv disk;
  disk.only_suffix = ".dbtmp";
  auto now = PreferencesStore::Open(path, &disk);
  ASSERT_FALSE(now.ok());
  EXPECT_TRUE(PreferencesStore::MayPass(now.error())) << now.error().message();
  ASSERT_TRUE(std::filesystem::exists(path + "/MANIFEST-000001"));
  ASSERT_FALSE(std::filesystem::exists(path + "/CURRENT"));

  disk.full = false;
  std::unique_ptr<PreferencesStore> store = PreferencesStore::OpenLater(path, &disk);
  const Status put = store->Put("k", ByteView());
  ASSERT_TRUE(put.ok()) << put.error().message();
  int records = 0;
  ASSERT_TRUE(store->Scan("", [&](std::string_view, ByteView) { return ++records, true; }).ok());
  EXPECT_EQ(records, 1);
}

TEST(DeferredOpen, OnlySpaceAndIoFailuresMayPass) {
  const std::pair<const char*, bool> cases[] = {
      {"IO error: /h/s/MANIFEST-000001: No space left on device", true},
      {"IO error: /h/s/000005.ldb: Input/output error", true},
      {"IO error: /h/s/000003.log: Disk quota exceeded", true},
      {"mkdir /h/Library: No space left on device", true},
      {"IO error: lock /h/s/LOCK: Resource temporarily unavailable", false},
      {"IO error: lock /h/s/LOCK: already held by process", false},
      {"IO error: /h/s/LOCK: Not a directory", false},
      {"IO error: /h/s/LOCK: Permission denied", false},
      {"mkdir /h/Library: Not a directory", false},
      {"damaged store /h/s: Corruption: checksum mismatch", false},
      {"Invalid argument: /h/s: does not exist (create_if_missing is false)", false},
      {"No space left on device in the middle: Corruption", false},
  };
  for (const auto& [message, may_pass] : cases) {
    EXPECT_EQ(PreferencesStore::MayPass(Error(message)), may_pass) << message;
  }
}

}  // namespace
}  // namespace rumo::preferences
