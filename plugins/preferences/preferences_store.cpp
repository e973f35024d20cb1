#include "plugins/preferences/preferences_store.h"

#include <dirent.h>

#include <leveldb/comparator.h>
#include <leveldb/iterator.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "shell/base/make_directories.h"
#include "shell/base/path_join.h"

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
// LOG are left out: an open that failed early may leave them behind. So is
// a manifest: a new store that a full disk cut short between its manifest
// and its CURRENT file leaves one, and a manifest alone names no record
// that is still there.
bool IsStoreFile(std::string_view name) {
  return name == "CURRENT" || EndsWith(name, ".log") || EndsWith(name, ".ldb") || EndsWith(name, ".sst");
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
  options.paranoid_checks = true;
  options.block_size = 4096;
  options.block_restart_interval = 16;
  options.write_buffer_size = 4 << 20;
  options.compression = leveldb::kSnappyCompression;
  options.filter_policy = nullptr;
  options.comparator = leveldb::BytewiseComparator();
  return options;
}

namespace {

Result<std::unique_ptr<leveldb::DB>> OpenDatabase(const std::string& path, leveldb::Env& env) {
  // LevelDB creates the store directory itself, but not its parents.
  if (Status made = MakeDirectories(CleanPath(path + "/.."), 0755); !made) return made.error();
  leveldb::Options options = StoreOptions();
  options.env = &env;
  // Only a missing or empty directory gets a new store; anything else is
  // opened as it is, and a damaged store fails the open.
  options.create_if_missing = !HoldsStoreFiles(path);
  leveldb::DB* raw = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &raw);
  std::unique_ptr<leveldb::DB> db(raw);
  if (status.IsCorruption()) return Error::Wrap("damaged store " + path, status.ToString());
  if (!status.ok()) return StoreError(status);
  return db;
}

}  // namespace

Result<std::unique_ptr<PreferencesStore>> PreferencesStore::Open(const std::string& path, leveldb::Env* base) {
  auto env = std::make_unique<StickyFailureEnv>(base);
  auto db = OpenDatabase(path, *env);
  if (!db) return db.error();
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(path, std::move(env), std::move(*db)));
}

std::unique_ptr<PreferencesStore> PreferencesStore::OpenLater(const std::string& path, leveldb::Env* base) {
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(path, std::make_unique<StickyFailureEnv>(base), nullptr));
}

bool PreferencesStore::MayPass(const Error& open_error) {
  // LevelDB keeps no error number, only the system's text for it at the end
  // of its message ("IO error: <file>: <text>"), as "mkdir" errors end too.
  for (int cause : {ENOSPC, EDQUOT, EIO}) {
    if (open_error.message().ends_with(": " + std::generic_category().message(cause))) return true;
  }
  return false;
}

PreferencesStore::~PreferencesStore() {
  WriterLock lock(mutex_);
  db_.reset();  // before the environment it writes through
}

Status PreferencesStore::Run(bool write, const Operation& operation) {
  uint64_t attempts_seen = 0;
  {
    ReaderLock lock(mutex_);
    if (db_ != nullptr && !(write && write_failed_.load())) {
      leveldb::Status status = operation(*db_);
      if (status.ok()) return Status::Ok();
      if (write) write_failed_.store(true);
      return StoreError(status);
    }
    attempts_seen = open_attempts_;
  }
  // The store is not open, or its handle failed a write: close it, so that
  // the next open recovers the journal as far as it was written whole, and
  // open the store again. The rare call that does this runs under the
  // exclusive lock; the calls that queued behind an attempt that failed
  // answer with its error rather than each trying again.
  WriterLock lock(mutex_);
  if (db_ == nullptr || write_failed_.load()) {
    if (db_ == nullptr && open_attempts_ != attempts_seen && open_failure_) return *open_failure_;
    if (Status reopened = Reopen(); !reopened) return reopened;
  }
  leveldb::Status status = operation(*db_);
  if (status.ok()) return Status::Ok();
  if (write) write_failed_.store(true);
  return StoreError(status);
}

Status PreferencesStore::Reopen() {
  db_.reset();
  ++open_attempts_;
  auto opened = OpenDatabase(path_, *env_);
  if (!opened) {
    open_failure_ =
        Error::Wrap(ever_opened_ ? "reopening the store after a failed write" : "opening the store", opened.error());
    return *open_failure_;
  }
  db_ = std::move(*opened);
  ever_opened_ = true;
  open_failure_.reset();
  write_failed_.store(false);
  return Status::Ok();
}

Status PreferencesStore::Put(std::string_view key, ByteView value) {
  return Run(/*write=*/true, [&](leveldb::DB& db) {
    leveldb::WriteOptions options;
    options.sync = true;
    return db.Put(options, AsSlice(key), AsSlice(value));
  });
}

Status PreferencesStore::Delete(std::string_view key, bool sync) {
  return Run(/*write=*/true, [&](leveldb::DB& db) {
    leveldb::WriteOptions options;
    options.sync = sync;
    return db.Delete(options, AsSlice(key));
  });
}

Status PreferencesStore::Scan(std::string_view prefix, const Visitor& visit) {
  return Run(/*write=*/false, [&](leveldb::DB& db) {
    ScopedSnapshot snapshot(db);
    leveldb::ReadOptions options;
    options.snapshot = snapshot.get();
    // Damage in a table is an error, not a record quietly wrong or missing.
    options.verify_checksums = true;
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
    const leveldb::Slice wanted = AsSlice(prefix);
    for (it->Seek(wanted); it->Valid() && it->key().starts_with(wanted); it->Next()) {
      const leveldb::Slice key = it->key();
      const leveldb::Slice value = it->value();
      if (!visit(std::string_view(key.data(), key.size()),
                 ByteView(reinterpret_cast<const uint8_t*>(value.data()), value.size()))) {
        break;
      }
    }
    return it->status();
  });
}

}  // namespace rumo::preferences
