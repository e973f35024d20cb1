/*
 * Settles a transaction when the call that used it goes out of scope. It leases the connection
 * again through the call's pass, rolls back what is still open if this call was to end it, and
 * only then gives up the id.
 */
#include "plugins/database/call_scope.h"

#include <sqlite3.h>

#include "shell/base/logger.h"

namespace rumo::database {

CallScope::~CallScope() {
  int32_t id = pass_.transaction_id();
  // Id 0 marks a call outside any transaction.
  if (!id) return;
  auto lease = db_.Acquire(pass_);
  if (!lease.ok()) {
    // The database is closing; closing the connection ends the transaction.
    db_.transactions().End(id);
    return;
  }
  Connection& conn = lease->connection();
  if (ends_transaction_ && conn.InTransaction()) {
    if (verbose_) RUMO_LOGF("[SQFLITE] transaction %d rolled back: it did not end with its last call\n", id);
    if (sqlite3_exec(conn.db(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RUMO_LOGF("[SQFLITE] transaction %d: %s\n", id, conn.LastError().c_str());
    }
  }
  if (ends_transaction_ || !conn.InTransaction()) {
    if (verbose_) RUMO_LOGF("[SQFLITE] transaction %d ended\n", id);
    db_.transactions().End(id);
  }
}

}  // namespace rumo::database
