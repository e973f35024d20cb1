// One SQLCipher connection, opened and prepared the way every connection of
// a database handle must be before its first statement.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "plugins/database/statement_cache.h"
#include "shell/base/status.h"

struct sqlite3;

namespace rumo::database {

class RowCursor;

class Connection {
 public:
  // Opens `path` (read-write, create, URI names, serialized), then sets the
  // busy timeout, the key (when `key` is not empty: a passphrase or
  // SQLCipher's raw-key form) and the journal, locking and synchronous
  // modes. Fails with SQLite's text. A connection that is not its
  // database's `first` keeps the file's journal mode when it cannot change
  // it (the app chose WAL and other connections have the file open).
  static Result<std::unique_ptr<Connection>> Open(const std::string& path, const std::string& key,
                                                  bool first = true);

  // Use Open(); the key type keeps construction inside this class.
  class PassKey {
    friend class Connection;
    PassKey() = default;
  };
  Connection(PassKey, sqlite3* db);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  StatementCache& statements() { return statements_; }

  // A number naming this connection for as long as the process runs.
  uint64_t serial() const { return serial_; }

  // The open cursors whose statements live on this connection, by cursor id.
  // They go before the connection closes.
  std::map<int32_t, std::unique_ptr<RowCursor>>& cursors() { return cursors_; }
  bool HasCursors() const { return !cursors_.empty(); }

  // True while a transaction is open on this connection (autocommit off).
  bool InTransaction() const;

  // Closes now and reports a failure; the destructor closes quietly otherwise.
  Status Close();

  // SQLite's text for the connection's most recent failure.
  std::string LastError() const;

 private:
  sqlite3* db_;
  const uint64_t serial_;
  StatementCache statements_;
  std::map<int32_t, std::unique_ptr<RowCursor>> cursors_;
};

}  // namespace rumo::database
