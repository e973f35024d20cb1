// The database handle: a pool of connections to one database file.
//
// Connections are opened lazily, when a statement needs one and none is
// idle; any number may be open at once; at most two stay idle, and the one
// that became idle earliest is handed out first. Two rules keep statements
// where they belong:
//  - A connection that comes back inside a transaction (autocommit off) is
//    pinned: every later statement runs on it, waiting its turn, until the
//    transaction has ended. Otherwise a COMMIT could land on another
//    connection that has no transaction.
//  - An in-memory database has exactly one connection, since every further
//    connection would be a different, empty database.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/database/connection.h"
#include "plugins/database/key_cache.h"
#include "shell/status.h"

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
  Result<ConnectionLease> Acquire();

  // Closes the idle connections now and every busy one when it comes back.
  // Reports the first failure to close.
  Status Close();

  // For tests and diagnostics.
  size_t OpenCount() const;
  size_t IdleCount() const;

  const std::string& path() const { return path_; }

 private:
  friend class ConnectionLease;
  struct PassKey {};

 public:
  ConnectionPool(PassKey, std::string path, std::string password);

 private:
  void Release(std::unique_ptr<Connection> conn);
  // Takes the connection a statement must use now, or null when it must wait
  // or open a new one (then `may_open` says which).
  std::unique_ptr<Connection> TakeLocked(bool& may_open);
  // Keeps or closes a connection that no pinned transaction holds.
  void ParkIdleLocked(std::unique_ptr<Connection> conn);

  const std::string path_;
  KeyCache keys_;
  const bool single_connection_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  // Every connection that exists or is being opened, busy ones included.
  size_t open_ = 0;
  // Idle connections, the earliest idle at the front.
  std::deque<std::unique_ptr<Connection>> idle_;
  // Connections left inside a transaction, in the order they were left so;
  // the front one serves every statement until its transaction ends.
  std::deque<const Connection*> pinned_;
  // Pinned connections that are not running a statement right now.
  std::vector<std::unique_ptr<Connection>> parked_;
};

// True for the paths SQLite opens as a private in-memory database.
bool IsMemoryPath(const std::string& path);

}  // namespace rumo::database
