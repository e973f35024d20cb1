// The preferences store: one LevelDB database, one record per preference.
//
// The store is safe for concurrent use: LevelDB serialises writes and reads
// through snapshots, so callers add no lock of their own. A write that fails
// (a full disk, say) leaves LevelDB's handle unfit for further writes; the
// store then reopens the database before its next write, and answers with
// an error while it cannot. A store can also start closed (OpenLater): its
// first call opens it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <leveldb/db.h>
#include <leveldb/options.h>

#include "plugins/preferences/sticky_failure_env.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"
#include "shell/base/thread_annotations.h"
#include "shell/channels/standard_codec.h"

namespace rumo::preferences {

// The settings every store is opened with (everything else is LevelDB's
// default): Snappy blocks of 4 KiB with a restart point every 16 keys, no
// filter, a 4 MiB write buffer, bytewise key order, paranoid checks (damage
// met while opening fails the open instead of being dropped); created when
// missing. Open() creates a store only in a directory that holds none of its
// records' files.
leveldb::Options StoreOptions();

class PreferencesStore {
 public:
  // Opens the store directory `path`, creating the store when the directory
  // is missing or holds no CURRENT, journal or table file (a manifest left
  // alone by a creation cut short counts as none), and the missing
  // directories above it (mode 0755). Fails with "mkdir <dir>: <reason>"
  // when a parent cannot be made, otherwise with LevelDB's own text, e.g.
  // when another process holds the store's lock, `path` is not a directory
  // or the store has lost its CURRENT file; with "damaged store <path>: "
  // and LevelDB's text when a file of the store is damaged (a journal or
  // manifest record that fails its checksum). A damaged store is left as it
  // is: nothing is repaired, dropped or created over it. The store reaches
  // files through `base` (tests count or fail its calls).
  static Result<std::unique_ptr<PreferencesStore>> Open(const std::string& path,
                                                        leveldb::Env* base = leveldb::Env::Default());

  // The same store, not opened yet: its first call opens it as Open would,
  // and while that fails each call answers the open's error ("opening the
  // store: " and Open's text), and a later call tries again. Calls that
  // wait while another opens the store share that attempt's outcome.
  static std::unique_ptr<PreferencesStore> OpenLater(const std::string& path,
                                                     leveldb::Env* base = leveldb::Env::Default());

  // Whether an error of Open may pass without anyone mending the store: the
  // disk was full or over quota, or a read or write failed (EIO). A damaged
  // store, a lock held elsewhere or a path in the way are not such errors.
  static bool MayPass(const Error& open_error);

  // Closes the database and releases its lock.
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // Writes one record; returns once the journal has reached stable storage.
  Status Put(std::string_view key, ByteView value) EXCLUDES(mutex_);
  // Deletes one record (absent keys included). With `sync` the journal is
  // flushed to stable storage before returning; without, it is only written.
  Status Delete(std::string_view key, bool sync) EXCLUDES(mutex_);

  // Called for each record; returns false to stop the scan. It must not call
  // the store.
  using Visitor = std::function<bool(std::string_view key, ByteView value)>;
  // Visits, in ascending bytewise key order, every record whose key begins
  // with `prefix`, as the store was when the scan began; writes made while
  // visiting are not seen. Every block read is checked against its
  // checksum. Fails with the iterator's error (damage included), checked
  // after the iterator is released from use.
  Status Scan(std::string_view prefix, const Visitor& visit) EXCLUDES(mutex_);

 private:
  using Operation = std::function<leveldb::Status(leveldb::DB&)>;

  PreferencesStore(std::string path, std::unique_ptr<StickyFailureEnv> env, std::unique_ptr<leveldb::DB> db)
      : path_(std::move(path)), env_(std::move(env)), db_(std::move(db)), ever_opened_(db_ != nullptr) {}

  // Runs `operation` on the open database. A write first reopens a database
  // whose handle has failed a write; any call opens one that is not open (not
  // yet, or a reopen failed). A failed write marks the handle for reopening.
  Status Run(bool write, const Operation& operation) EXCLUDES(mutex_);
  // Closes the handle and opens the store again; one attempt more.
  Status Reopen() REQUIRES(mutex_);

  const std::string path_;
  // LevelDB's file access for this store; outlives every handle.
  const std::unique_ptr<StickyFailureEnv> env_;
  SharedMutex mutex_;
  // Null before the first open and after a reopen failed.
  std::unique_ptr<leveldb::DB> db_ GUARDED_BY(mutex_);
  bool ever_opened_ GUARDED_BY(mutex_);
  // Open attempts so far, and the error of the last one that failed: a call
  // that waited for the exclusive lock while an attempt failed answers with
  // its error instead of trying again at once.
  uint64_t open_attempts_ GUARDED_BY(mutex_) = 0;
  std::optional<Error> open_failure_ GUARDED_BY(mutex_);
  // Set by a failed write on the current handle (under the shared lock),
  // cleared by a reopen (under the exclusive one).
  std::atomic<bool> write_failed_{false};
};

}  // namespace rumo::preferences
