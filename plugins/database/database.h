// One open database: its connection pool, its transactions by id and its
// open cursors, with what it was opened as.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "plugins/database/connection_pool.h"
#include "plugins/database/key_fingerprint.h"
#include "plugins/database/transaction_gate.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"

namespace rumo::database {

class Database {
 public:
  Database(std::shared_ptr<ConnectionPool> pool, std::string path, bool single_instance, KeyFingerprint key)
      : pool_(std::move(pool)), path_(std::move(path)), single_instance_(single_instance), key_(key) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  ConnectionPool& pool() { return *pool_; }
  TransactionGate& transactions() { return transactions_; }

  // Exactly as the caller sent it.
  const std::string& path() const { return path_; }
  bool single_instance() const { return single_instance_; }
  // The key it was opened with, as a fingerprint.
  const KeyFingerprint& key() const { return key_; }

  // One call running on the database, from before it is admitted by the
  // transaction gate until its end.
  class CallTicket {
   public:
    CallTicket(CallTicket&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    CallTicket& operator=(CallTicket&&) = delete;
    ~CallTicket();

   private:
    friend class Database;
    explicit CallTicket(Database* db) : db_(db) {}
    Database* db_;
  };

  // Counts a call in; fails with "sql: database is closed" once Close() has
  // begun.
  Result<CallTicket> BeginCall();
  // True once Close() has begun: a call that holds a connection for many
  // statements (a batch) stops at the next one.
  bool closing() const { return closing_.load(std::memory_order_acquire); }

  // A connection for a call the gate admitted: the transaction's own when
  // the call runs in one, else whichever the pool hands out.
  Result<ConnectionLease> Acquire(const TransactionGate::Pass& pass);

  // Cursor ids, unique within this database. The cursor itself lives on its
  // connection; the database remembers which connection that is.
  int32_t AddCursor(uint64_t connection) EXCLUDES(cursors_mutex_);
  std::optional<uint64_t> FindCursor(int32_t cursor_id) const EXCLUDES(cursors_mutex_);
  void RemoveCursor(int32_t cursor_id) EXCLUDES(cursors_mutex_);

  // Fails the calls waiting for a transaction, forgets the cursors and
  // closes the pool: idle connections now (their cursors' statements
  // first), busy ones when their statement is done. An open transaction is
  // rolled back by the closing of its connection. Returns once every call
  // on the database has ended (a batch stops at its next operation), so
  // that nothing writes to the file afterwards.
  Status Close() EXCLUDES(calls_mutex_, cursors_mutex_);

 private:
  std::shared_ptr<ConnectionPool> pool_;
  const std::string path_;
  const bool single_instance_;
  const KeyFingerprint key_;
  TransactionGate transactions_;

  Mutex calls_mutex_;
  CondVar calls_ended_;
  std::atomic<bool> closing_{false};
  int running_calls_ GUARDED_BY(calls_mutex_) = 0;

  mutable Mutex cursors_mutex_;
  int32_t last_cursor_id_ GUARDED_BY(cursors_mutex_) = 0;
  std::map<int32_t, uint64_t> cursors_ GUARDED_BY(cursors_mutex_);  // cursor id -> connection serial
};

}  // namespace rumo::database
