#include "plugins/preferences/sticky_failure_env.h"

#include <memory>
#include <utility>

namespace rumo::preferences {

namespace {

// Each file is written by one LevelDB thread at a time, so the latched
// error needs no lock.
class StickyFailureFile : public leveldb::WritableFile {
 public:
  explicit StickyFailureFile(std::unique_ptr<leveldb::WritableFile> file) : file_(std::move(file)) {}

  leveldb::Status Append(const leveldb::Slice& data) override {
    return Latch([&] { return file_->Append(data); });
  }
  leveldb::Status Flush() override {
    return Latch([&] { return file_->Flush(); });
  }
  leveldb::Status Sync() override {
    return Latch([&] { return file_->Sync(); });
  }
  // Closing releases the descriptor even after a failure.
  leveldb::Status Close() override {
    leveldb::Status closed = file_->Close();
    return failure_.ok() ? closed : failure_;
  }

 private:
  template <class Write>
  leveldb::Status Latch(const Write& write) {
    if (!failure_.ok()) return failure_;
    leveldb::Status status = write();
    if (!status.ok()) failure_ = status;
    return status;
  }

  std::unique_ptr<leveldb::WritableFile> file_;
  leveldb::Status failure_;
};

leveldb::Status Wrap(leveldb::Status opened, leveldb::WritableFile** result) {
  // LevelDB takes ownership of the file it is handed.
  if (opened.ok()) {
    *result = std::make_unique<StickyFailureFile>(std::unique_ptr<leveldb::WritableFile>(*result)).release();
  }
  return opened;
}

}  // namespace

StickyFailureEnv::StickyFailureEnv(leveldb::Env* target) : leveldb::EnvWrapper(target) {}

leveldb::Status StickyFailureEnv::NewWritableFile(const std::string& name, leveldb::WritableFile** result) {
  return Wrap(target()->NewWritableFile(name, result), result);
}

leveldb::Status StickyFailureEnv::NewAppendableFile(const std::string& name, leveldb::WritableFile** result) {
  return Wrap(target()->NewAppendableFile(name, result), result);
}

}  // namespace rumo::preferences
