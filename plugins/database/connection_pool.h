// The database handle: a pool of connections to one database file.
//
// Connections are opened lazily, when a statement needs one and none is
// idle; any number may be open at once; at most two stay idle, and the one
// that became idle earliest is handed out first. Three rules keep statements
// where they belong:
//  - A connection that comes back inside a transaction (autocommit off) is
//    pinned: every later statement runs on it, waiting its turn, until the
//    transaction has ended. Otherwise a COMMIT could land on another
//    connection that has no transaction.
//  - A connection that comes back with an open cursor is pinned the same
//    way until its last cursor is gone: the cursor's statement holds a read
//    lock on the file, so a write from any other connection could not
//    commit, and an in-memory database has no other connection anyway.
//  - An in-memory database has exactly one connection, since every further
//    connection would be a different, empty database.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/database/connection.h"
#include "plugins/database/key_cache.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"

namespace rumo::database {

class ConnectionPool;

// A connection taken from the pool for one statement (or a run of them);
// it goes back when the lease ends.
class ConnectionLease {
 public:
  ConnectionLease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> conn);
  ConnectionLease(ConnectionLease&&) = default;
  ConnectionLease& operator=(ConnectionLease&&) = delete;
  ~ConnectionLease();

  Connection& connection() const { return *conn_; }
  sqlite3* db() const { return conn_->db(); }

 private:
  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<Connection> conn_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  static constexpr size_t kMaxIdle = 2;

  // Opens nothing yet. `path` and `password` are used for every connection.
  static std::shared_ptr<ConnectionPool> Create(std::string path, std::string password);

  // Hands out a connection: the pinned one while a transaction is open, else
  // the earliest idle one, else a new one. Blocks while the connection it
  // must use is busy. Fails with the setup's text, or once the pool is closed.
  Result<ConnectionLease> Acquire() EXCLUDES(mutex_);

  // Hands out the connection with this serial (a transaction's or a
  // cursor's), waiting while it is busy. Fails once it is closed.
  Result<ConnectionLease> Acquire(uint64_t serial) EXCLUDES(mutex_);

  // Closes the idle connections now and every busy one when it comes back.
  // Reports the first failure to close.
  Status Close() EXCLUDES(mutex_);

  // For tests and diagnostics.
  size_t OpenCount() const EXCLUDES(mutex_);
  size_t IdleCount() const EXCLUDES(mutex_);

  const std::string& path() const { return path_; }

 private:
  friend class ConnectionLease;
  struct PassKey {};

 public:
  ConnectionPool(PassKey, std::string path, std::string password);

 private:
  void Release(std::unique_ptr<Connection> conn) EXCLUDES(mutex_);
  // Takes the connection a statement must use now, or null when it must wait
  // or open a new one (then `may_open` says which).
  std::unique_ptr<Connection> Take(bool& may_open) REQUIRES(mutex_);
  // Keeps or closes a connection that no pinned transaction holds.
  void ParkIdle(std::unique_ptr<Connection> conn) REQUIRES(mutex_);
  // Takes the connection with `serial` out of the idle or pinned ones.
  std::unique_ptr<Connection> TakeSerial(uint64_t serial) REQUIRES(mutex_);

  const std::string path_;
  KeyCache keys_;
  const bool single_connection_;

  mutable Mutex mutex_;
  CondVar changed_;
  bool closed_ GUARDED_BY(mutex_) = false;
  // Every connection that exists or is being opened, busy ones included.
  size_t open_ GUARDED_BY(mutex_) = 0;
  // Whether a connection has ever been opened: the first one sets the file up.
  bool opened_any_ GUARDED_BY(mutex_) = false;
  // Idle connections, the earliest idle at the front.
  std::deque<std::unique_ptr<Connection>> idle_ GUARDED_BY(mutex_);
  // Connections left inside a transaction, in the order they were left so;
  // the front one serves every statement until its transaction ends.
  std::deque<const Connection*> pinned_ GUARDED_BY(mutex_);
  // Pinned connections that are not running a statement right now.
  std::vector<std::unique_ptr<Connection>> parked_ GUARDED_BY(mutex_);
  // The serials of the open connections, busy ones included.
  std::set<uint64_t> live_ GUARDED_BY(mutex_);
};

// True for the paths SQLite opens as a private in-memory database.
bool IsMemoryPath(const std::string& path);

}  // namespace rumo::database
