// One call on a database, from its admission past the transactions by id to
// its end. A call that ran inside a transaction settles, as it ends, whether
// the transaction is over: after an "execute" with "inTransaction" false it
// is (a transaction SQLite still holds open then is rolled back, so that no
// later call lands in it), and so it is whenever SQLite reports autocommit
// on again (a failing statement rolled it back). The waiting calls then run.
#pragma once

#include "plugins/database/database.h"
#include "plugins/database/transaction_gate.h"

namespace rumo::database {

class CallScope {
 public:
  CallScope(Database& db, Database::CallTicket ticket, TransactionGate::Pass pass, bool ends_transaction,
            bool verbose)
      : ticket_(std::move(ticket)), db_(db), pass_(std::move(pass)), ends_transaction_(ends_transaction),
        verbose_(verbose) {}
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope();

  Database& db() { return db_; }
  TransactionGate::Pass& pass() { return pass_; }

  // The connection the call's next statement runs on.
  Result<ConnectionLease> Acquire() { return db_.Acquire(pass_); }

 private:
  // First, so that the call counts as running until everything else is done.
  Database::CallTicket ticket_;
  Database& db_;
  TransactionGate::Pass pass_;
  const bool ends_transaction_;
  const bool verbose_;
};

}  // namespace rumo::database
