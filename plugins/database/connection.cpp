#include "plugins/database/connection.h"

#include <sqlite3.h>

#include <atomic>

#include "plugins/database/row_cursor.h"
#include "plugins/database/sqlite_failure.h"

namespace rumo::database {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;

// The settings every connection gets; none of them carries outside input.
constexpr const char* kJournalModePragma = "PRAGMA journal_mode=DELETE";
constexpr const char* kSetupPragmas[] = {
    "PRAGMA locking_mode=NORMAL",
    "PRAGMA synchronous=NORMAL",
};

// Whether a connection whose journal-mode change failed may go on in the
// mode the file has. Leaving WAL takes the file to itself, so the change
// fails at once while other connections have it open, after the app chose
// WAL: those connections keep working in WAL, and so can this one. The
// database's first connection must succeed unless the file is merely in use
// (a second handle on a WAL file); its other failures (a wrong key) stand.
bool MayKeepJournalMode(sqlite3* db, bool first) {
  if (!first) return true;
  int primary = sqlite3_errcode(db) & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

uint64_t NextSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& path, const std::string& key, bool first) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  // SQLite hands back a handle even when opening fails; it must be closed too.
  std::unique_ptr<Connection> conn = raw ? std::make_unique<Connection>(PassKey(), raw) : nullptr;
  if (rc != SQLITE_OK) {
    return SqliteFailure(sqlite3_errstr(rc), raw ? sqlite3_extended_errcode(raw) : rc);
  }
  if (!conn) return SqliteFailure(SQLITE_NOMEM);

  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  if (!key.empty()) {
    // The key goes to the codec as a value; it never becomes SQL text.
    rc = sqlite3_key_v2(raw, "main", key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) return SqliteFailure(raw);
  }
  rc = sqlite3_exec(raw, kJournalModePragma, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && !MayKeepJournalMode(raw, first)) return SqliteFailure(raw);
  for (const char* pragma : kSetupPragmas) {
    rc = sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return SqliteFailure(raw);
  }
  return conn;
}

Connection::Connection(PassKey, sqlite3* db) : db_(db), serial_(NextSerial()) {}

Connection::~Connection() {
  cursors_.clear();
  statements_.Clear();
  if (db_) sqlite3_close_v2(db_);
}

bool Connection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Status Connection::Close() {
  if (!db_) return Status::Ok();
  cursors_.clear();
  statements_.Clear();
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    Error error = SqliteFailure(db_);
    // Statements are always finalized before a connection comes back, so
    // this is unexpected; let SQLite release the handle once it can.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  db_ = nullptr;
  return Status::Ok();
}

std::string Connection::LastError() const { return sqlite3_errmsg(db_); }

}  // namespace rumo::database
