// The preferences store: one LevelDB database, one record per preference.
//
// The store is safe for concurrent use: LevelDB serialises writes and reads
// through snapshots, so callers add no lock of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <leveldb/db.h>
#include <leveldb/options.h>

#include "shell/standard_codec.h"
#include "shell/status.h"

namespace rumo::preferences {

// The settings every store is opened with (everything else is LevelDB's
// default): Snappy blocks of 4 KiB with a restart point every 16 keys, no
// filter, a 4 MiB write buffer, bytewise key order; created when missing.
// Open() creates a store only in a directory that holds none of its files.
leveldb::Options StoreOptions();

class PreferencesStore {
 public:
  // Opens the store directory `path`, creating the store when the directory
  // is missing or holds none of the store's files. The directory's parents
  // must exist. Fails with LevelDB's own text, e.g. when another process
  // holds the store's lock, `path` is not a directory, or the store is
  // damaged (its CURRENT file lost: nothing is created over it).
  static Result<std::unique_ptr<PreferencesStore>> Open(const std::string& path);

  // Closes the database and releases its lock.
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // Writes one record; returns once the journal has reached stable storage.
  Status Put(std::string_view key, ByteView value);
  // Deletes one record (absent keys included). With `sync` the journal is
  // flushed to stable storage before returning; without, it is only written.
  Status Delete(std::string_view key, bool sync);

  // Called for each record; returns false to stop the scan.
  using Visitor = std::function<bool(std::string_view key, ByteView value)>;
  // Visits, in ascending bytewise key order, every record whose key begins
  // with `prefix`, as the store was when the scan began; writes made while
  // visiting (by the visitor or anyone else) are not seen. Fails with the
  // iterator's error, checked after the iterator is released from use.
  Status Scan(std::string_view prefix, const Visitor& visit) const;

 private:
  explicit PreferencesStore(std::unique_ptr<leveldb::DB> db) : db_(std::move(db)) {}

  std::unique_ptr<leveldb::DB> db_;
};

}  // namespace rumo::preferences
