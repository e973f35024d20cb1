#include "plugins/preferences/preferences_store.h"

#include <dirent.h>

#include <leveldb/comparator.h>
#include <leveldb/iterator.h>

#include <memory>

namespace rumo::preferences {

namespace {

leveldb::Slice AsSlice(std::string_view bytes) { return {bytes.data(), bytes.size()}; }
leveldb::Slice AsSlice(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Error StoreError(const leveldb::Status& status) { return Error(status.ToString()); }

// Releases a snapshot when the scan that took it ends.
class ScopedSnapshot {
 public:
  explicit ScopedSnapshot(leveldb::DB& db) : db_(db), snapshot_(db.GetSnapshot()) {}
  ~ScopedSnapshot() { db_.ReleaseSnapshot(snapshot_); }
  ScopedSnapshot(const ScopedSnapshot&) = delete;
  ScopedSnapshot& operator=(const ScopedSnapshot&) = delete;
  const leveldb::Snapshot* get() const { return snapshot_; }

 private:
  leveldb::DB& db_;
  const leveldb::Snapshot* const snapshot_;
};

bool EndsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The files that hold a store's records or say where they are. LOCK and
// LOG are left out: an open that failed early may leave them behind.
bool IsStoreFile(std::string_view name) {
  return name == "CURRENT" || name.starts_with("MANIFEST-") || EndsWith(name, ".log") || EndsWith(name, ".ldb") ||
         EndsWith(name, ".sst");
}

// True when `path` is a directory holding any of the store's files. A store
// that has lost its CURRENT file still has its tables; creating a new store
// there would make LevelDB delete them as obsolete.
bool HoldsStoreFiles(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (IsStoreFile(entry->d_name)) return true;
  }
  return false;
}

}  // namespace

leveldb::Options StoreOptions() {
  leveldb::Options options;
  options.create_if_missing = true;
  options.block_size = 4096;
  options.block_restart_interval = 16;
  options.write_buffer_size = 4 << 20;
  options.compression = leveldb::kSnappyCompression;
  options.filter_policy = nullptr;
  options.comparator = leveldb::BytewiseComparator();
  return options;
}

Result<std::unique_ptr<PreferencesStore>> PreferencesStore::Open(const std::string& path) {
  leveldb::Options options = StoreOptions();
  // Only a missing or empty directory gets a new store; anything else is
  // opened as it is, and a damaged store fails the open.
  options.create_if_missing = !HoldsStoreFiles(path);
  leveldb::DB* raw = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &raw);
  std::unique_ptr<leveldb::DB> db(raw);
  if (!status.ok()) return StoreError(status);
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(std::move(db)));
}

PreferencesStore::~PreferencesStore() = default;

Status PreferencesStore::Put(std::string_view key, ByteView value) {
  leveldb::WriteOptions options;
  options.sync = true;
  leveldb::Status status = db_->Put(options, AsSlice(key), AsSlice(value));
  if (!status.ok()) return StoreError(status);
  return Status::Ok();
}

Status PreferencesStore::Delete(std::string_view key, bool sync) {
  leveldb::WriteOptions options;
  options.sync = sync;
  leveldb::Status status = db_->Delete(options, AsSlice(key));
  if (!status.ok()) return StoreError(status);
  return Status::Ok();
}

Status PreferencesStore::Scan(std::string_view prefix, const Visitor& visit) const {
  ScopedSnapshot snapshot(*db_);
  leveldb::ReadOptions options;
  options.snapshot = snapshot.get();
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(options));
  const leveldb::Slice wanted = AsSlice(prefix);
  for (it->Seek(wanted); it->Valid() && it->key().starts_with(wanted); it->Next()) {
    const leveldb::Slice key = it->key();
    const leveldb::Slice value = it->value();
    if (!visit(std::string_view(key.data(), key.size()),
               ByteView(reinterpret_cast<const uint8_t*>(value.data()), value.size()))) {
      break;
    }
  }
  leveldb::Status status = it->status();
  if (!status.ok()) return StoreError(status);
  return Status::Ok();
}

}  // namespace rumo::preferences
