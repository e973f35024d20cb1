// Transactions by id on one database, and the calls that wait for them.
//
// A client that knows transaction ids starts a transaction with an
// "execute" carrying "inTransaction" true and a null "transactionId", and
// gets the new id back. While that transaction is open only calls carrying
// its id (or the id -1, which the client uses to roll back after a restart)
// run, on the transaction's connection; every other call waits, in arrival
// order, until the transaction has ended. A call that starts a transaction
// waits until the calls already running have finished, so that none of them
// lands inside it, and the calls behind it wait until it is known whether it
// opened one.
//
// Calls that carry no "transactionId" are admitted at once while no
// transaction by id is open, so a client that never sends ids sees no
// difference.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "shell/base/mutex.h"
#include "shell/base/status.h"

namespace rumo::database {

// How a call relates to transactions by id, read from its argument.
struct TransactionRequest {
  enum class Kind {
    kNone,   // no "transactionId" (or a null one on a call that starts nothing)
    kBegin,  // "execute" with "inTransaction" true and a null "transactionId"
    kId,     // "transactionId" n
    kForce,  // "transactionId" -1
  };
  Kind kind = Kind::kNone;
  int64_t id = 0;
  // "execute" with "inTransaction" false: the transaction ends after it.
  bool ends_transaction = false;
};

class TransactionGate {
 public:
  static constexpr int64_t kForceId = -1;

  // A call's admission; the gate learns from its end that the call is over.
  class Pass {
   public:
    Pass(Pass&& other) noexcept;
    Pass& operator=(Pass&&) = delete;
    ~Pass();

    // The open transaction the call runs in, or 0 when it runs like any
    // call outside one.
    int32_t transaction_id() const { return transaction_id_; }
    // The serial of the transaction's connection (when transaction_id()).
    uint64_t connection() const { return connection_; }
    // True when the call had to wait for a transaction to end.
    bool waited() const { return waited_; }

   private:
    friend class TransactionGate;
    Pass(TransactionGate* gate, bool counted, bool begins, int32_t id, uint64_t connection, bool waited)
        : gate_(gate), counted_(counted), begins_(begins), transaction_id_(id), connection_(connection),
          waited_(waited) {}

    TransactionGate* gate_;
    bool counted_;  // among the calls running outside any transaction
    bool begins_;   // admitted to start a transaction, not yet settled
    int32_t transaction_id_;
    uint64_t connection_;
    bool waited_;
  };

  // Admits the call, waiting as the rules above say. Fails once the gate is
  // closed (the database is being closed).
  Result<Pass> Enter(const TransactionRequest& request) EXCLUDES(mutex_);

  // Settles a kBegin pass whose call left `connection` inside a transaction:
  // records the transaction under a new id and returns that id.
  int32_t Began(Pass& pass, uint64_t connection) EXCLUDES(mutex_);

  // Ends transaction `id` if it is the open one, and lets the waiting calls
  // run.
  void End(int32_t id) EXCLUDES(mutex_);

  // The open transaction's id, if one is open.
  std::optional<int32_t> OpenTransaction() const EXCLUDES(mutex_);

  // Wakes every waiting call with a failure; later calls fail at once.
  void Close() EXCLUDES(mutex_);

 private:
  void Leave(Pass& pass) EXCLUDES(mutex_);
  bool MayRun(bool begins, uint64_t ticket) const REQUIRES(mutex_);

  mutable Mutex mutex_;
  CondVar changed_;
  bool closed_ GUARDED_BY(mutex_) = false;
  int32_t last_id_ GUARDED_BY(mutex_) = 0;
  std::optional<int32_t> open_id_ GUARDED_BY(mutex_);
  uint64_t open_connection_ GUARDED_BY(mutex_) = 0;
  bool beginning_ GUARDED_BY(mutex_) = false;  // a call that may start a transaction is running
  int running_ GUARDED_BY(mutex_) = 0;         // calls admitted outside any transaction, still running
  uint64_t last_ticket_ GUARDED_BY(mutex_) = 0;
  std::deque<uint64_t> waiting_ GUARDED_BY(mutex_);  // tickets of waiting calls, in arrival order
};

}  // namespace rumo::database
