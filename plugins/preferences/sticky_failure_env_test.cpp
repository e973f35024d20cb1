// A write that failed in LevelDB's journal: through StickyFailureEnv no
// later write on the same handle succeeds, and reopening recovers every
// write that was acknowledged. The failure is injected once, as a full disk
// gives it, and the writes after it would succeed on their own.
#include "plugins/preferences/sticky_failure_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <leveldb/db.h>
#include <leveldb/options.h>

#include "shell/testing/temp_dir.h"

namespace rumo::preferences {
namespace {

// Fails the next append to a journal file once armed, like a disk that is
// full for one write.
class OneFailureEnv : public leveldb::EnvWrapper {
 public:
  OneFailureEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}
  void FailNextJournalAppend() { armed_ = true; }

  leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override {
    leveldb::Status opened = target()->NewWritableFile(name, result);
    if (opened.ok() && name.ends_with(".log")) {
      *result = std::make_unique<File>(std::unique_ptr<leveldb::WritableFile>(*result), armed_).release();
    }
    return opened;
  }

 private:
  class File : public leveldb::WritableFile {
   public:
    File(std::unique_ptr<leveldb::WritableFile> file, std::atomic<bool>& armed)
        : file_(std::move(file)), armed_(armed) {}
    leveldb::Status Append(const leveldb::Slice& data) override {
      if (armed_.exchange(false)) {
        // Half the bytes reach the file, as with a write cut short.
        (void)file_->Append(leveldb::Slice(data.data(), data.size() / 2));
        (void)file_->Flush();
        return leveldb::Status::IOError("journal", "No space left on device");
      }
      return file_->Append(data);
    }
    leveldb::Status Close() override { return file_->Close(); }
    leveldb::Status Flush() override { return file_->Flush(); }
    leveldb::Status Sync() override { return file_->Sync(); }

   private:
    std::unique_ptr<leveldb::WritableFile> file_;
    std::atomic<bool>& armed_;
  };

  std::atomic<bool> armed_{false};
};

std::unique_ptr<leveldb::DB> OpenWith(leveldb::Env& env, const std::string& path) {
  leveldb::Options options;
  options.create_if_missing = true;
  options.paranoid_checks = true;
  options.env = &env;
  leveldb::DB* db = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &db);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return std::unique_ptr<leveldb::DB>(db);
}

TEST(StickyFailureEnv, NoWriteSucceedsOnAHandleAfterAFailedOne) {
  rumo::test_kit::TempDir dir("rumo-sticky");
  const std::string path = dir.path() + "/store";
  OneFailureEnv faults;
  StickyFailureEnv env(&faults);
  leveldb::WriteOptions sync;
  sync.sync = true;
  {
    std::unique_ptr<leveldb::DB> db = OpenWith(env, path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Put(sync, "before", "1").ok());
    faults.FailNextJournalAppend();
    EXPECT_FALSE(db->Put(sync, "failed", std::string(100, 'x')).ok());
    // The disk has room again, but the journal writer is out of step.
    leveldb::Status after = db->Put(sync, "after", "2");
    EXPECT_FALSE(after.ok());
    EXPECT_EQ(after.ToString(), "IO error: journal: No space left on device");
  }
  // Reopened: what was acknowledged is there, and writes succeed again.
  std::unique_ptr<leveldb::DB> db = OpenWith(env, path);
  ASSERT_TRUE(db);
  std::string value;
  EXPECT_TRUE(db->Get({}, "before", &value).ok());
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(db->Get({}, "failed", &value).IsNotFound());
  EXPECT_TRUE(db->Get({}, "after", &value).IsNotFound());
  EXPECT_TRUE(db->Put(sync, "after", "2").ok());
}

}  // namespace
}  // namespace rumo::preferences
