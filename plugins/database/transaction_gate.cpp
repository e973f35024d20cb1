/*
 * Admits calls under one mutex: Enter hands out a Pass at once, or queues a ticket and sleeps
 * until MayRun agrees. The Pass's destructor calls Leave, so the caller keeps it for as long as
 * its call runs, and the gate must outlive it. A starting call goes through Enter, Began and End;
 * without Began, Leave withdraws its claim and no id is used.
 */
#include "plugins/database/transaction_gate.h"

#include <algorithm>

#include "plugins/database/closed_text.h"

namespace rumo::database {

TransactionGate::Pass::Pass(Pass&& other) noexcept
    : gate_(other.gate_), counted_(other.counted_), begins_(other.begins_),
      transaction_id_(other.transaction_id_), connection_(other.connection_), waited_(other.waited_) {
  // The moved-from pass must not call Leave too, or running_ would drop twice for one call.
  other.gate_ = nullptr;
}

TransactionGate::Pass::~Pass() {
  if (gate_) gate_->Leave(*this);
}

bool TransactionGate::MayRun(bool begins, uint64_t ticket) const {
  if (open_id_ || beginning_) return false;
  // Newcomers pass ticket 0, which matches no queued ticket since numbering starts at 1, so they
  // cannot overtake the queue.
  if (!waiting_.empty() && waiting_.front() != ticket) return false;
  return !begins || running_ == 0;
}

Result<TransactionGate::Pass> TransactionGate::Enter(const TransactionRequest& request) {
  using Kind = TransactionRequest::Kind;
  MutexLock lock(mutex_);
  if (closed_) return Error(kClosedText);
  if (open_id_ && (request.kind == Kind::kForce || (request.kind == Kind::kId && request.id == *open_id_))) {
    return Pass(this, false, false, *open_id_, open_connection_, false);
  }
  // -1 never waits: with no transaction open it runs like any call.
  bool begins = request.kind == Kind::kBegin;
  bool waited = false;
  if (request.kind != Kind::kForce) {
    uint64_t ticket = ++last_ticket_;
    if (!MayRun(begins, 0)) {
      waiting_.push_back(ticket);
      waited = true;
      while (!closed_ && !MayRun(begins, ticket)) changed_.Wait(mutex_);
      // After Close the waiters wake in no fixed order, so this ticket may not be at the front.
      waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
      // The next one in line may be able to run now as well.
      changed_.SignalAll();
      if (closed_) return Error(kClosedText);
    }
  }
  ++running_;
  if (begins) beginning_ = true;
  return Pass(this, true, begins, 0, 0, waited);
}

int32_t TransactionGate::Began(Pass& pass, uint64_t connection) {
  MutexLock lock(mutex_);
  pass.begins_ = false;
  beginning_ = false;
  open_id_ = ++last_id_;
  open_connection_ = connection;
  changed_.SignalAll();
  return *open_id_;
}

void TransactionGate::End(int32_t id) {
  MutexLock lock(mutex_);
  // An empty open_id_ differs from every id, so a repeated End does nothing, and a late End(1)
  // leaves transaction 2 open.
  if (open_id_ != id) return;
  open_id_.reset();
  open_connection_ = 0;
  changed_.SignalAll();
}

std::optional<int32_t> TransactionGate::OpenTransaction() const {
  MutexLock lock(mutex_);
  return open_id_;
}

void TransactionGate::Close() {
  MutexLock lock(mutex_);
  closed_ = true;
  open_id_.reset();
  open_connection_ = 0;
  changed_.SignalAll();
}

void TransactionGate::Leave(Pass& pass) {
  MutexLock lock(mutex_);
  if (pass.counted_) --running_;
  if (pass.begins_) beginning_ = false;
  changed_.SignalAll();
}

}  // namespace rumo::database
