// One SQLCipher connection, opened and prepared the way every connection of
// a database handle must be before its first statement.
#pragma once

#include <memory>
#include <string>

#include "plugins/database/statement_cache.h"
#include "shell/status.h"

struct sqlite3;

namespace rumo::database {

class Connection {
 public:
  // Opens `path` (read-write, create, URI names, serialized), then sets the
  // busy timeout, the key (when `key` is not empty: a passphrase or
  // SQLCipher's raw-key form) and the journal, locking and synchronous
  // modes. Fails with SQLite's text.
  static Result<std::unique_ptr<Connection>> Open(const std::string& path, const std::string& key);

  // Use Open(); the key type keeps construction inside this class.
  class PassKey {
    friend class Connection;
    PassKey() = default;
  };
  Connection(PassKey, sqlite3* db) : db_(db) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  StatementCache& statements() { return statements_; }

  // True while a transaction is open on this connection (autocommit off).
  bool InTransaction() const;

  // Closes now and reports a failure; the destructor closes quietly otherwise.
  Status Close();

  // SQLite's text for the connection's most recent failure.
  std::string LastError() const;

 private:
  sqlite3* db_;
  StatementCache statements_;
};

}  // namespace rumo::database
