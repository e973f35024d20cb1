/*
 * Lends connections out as leases and takes them back, with one mutex over the bookkeeping. A
 * connection is leased, idle or parked, and its state on return decides where it goes. Acquire
 * repeats its checks until it gets a connection, may open one or finds the pool closed. Every
 * return wakes all waiters, since they may want different connections.
 */
#include "plugins/database/connection_pool.h"

#include <algorithm>

#include "plugins/database/closed_text.h"

namespace rumo::database {

namespace {

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// With "file:notes?mode=memory", the rest is "notes?mode=memory" and the search starts at its "?",
// index 5. Without a "?", "mode=memory" is just part of a file name.
bool IsMemoryPath(const std::string& path) {
  if (path == ":memory:") return true;
  if (!StartsWith(path, "file:")) return false;
  std::string rest = path.substr(5);
  if (StartsWith(rest, ":memory:")) return true;
  auto query = rest.find('?');
  return query != std::string::npos && rest.find("mode=memory", query) != std::string::npos;
}

ConnectionLease::ConnectionLease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}

ConnectionLease::~ConnectionLease() {
  // A moved-from lease holds null pointers, so a connection goes back only once.
  if (pool_ && conn_) pool_->Release(std::move(conn_));
}

std::shared_ptr<ConnectionPool> ConnectionPool::Create(std::string path, std::string password) {
  return std::make_shared<ConnectionPool>(PassKey{}, std::move(path), std::move(password));
}

ConnectionPool::ConnectionPool(PassKey, std::string path, std::string password)
    : path_(std::move(path)), keys_(std::move(password)), single_connection_(IsMemoryPath(path_)) {}

std::unique_ptr<Connection> ConnectionPool::Take(bool& may_open) {
  may_open = false;
  if (!pinned_.empty()) {
    auto it = std::find_if(parked_.begin(), parked_.end(),
                           [front = pinned_.front()](const auto& c) { return c.get() == front; });
    if (it == parked_.end()) return nullptr;  // busy: wait for it
    auto conn = std::move(*it);
    parked_.erase(it);
    return conn;
  }
  if (!idle_.empty()) {
    auto conn = std::move(idle_.front());
    idle_.pop_front();
    return conn;
  }
  // open_ also counts a connection still being opened, so a second caller on an in-memory database
  // waits instead of opening another.
  may_open = !single_connection_ || open_ == 0;
  return nullptr;
}

Result<ConnectionLease> ConnectionPool::Acquire() {
  MutexLock lock(mutex_);
  for (;;) {
    if (closed_) return Error(kClosedText);
    bool may_open = false;
    if (auto conn = Take(may_open)) return ConnectionLease(shared_from_this(), std::move(conn));
    if (!may_open) {
      changed_.Wait(mutex_);
      continue;
    }
    // Opening derives the key, which takes a while: do it outside the lock.
    ++open_;
    const bool first = !opened_any_;
    lock.Unlock();
    auto opened = Connection::Open(path_, keys_.KeyFor(path_), first);
    lock.Lock();
    if (!opened.ok()) {
      // Gives the slot back and wakes the waiters, so that one waiting for an in-memory database's
      // single connection can try to open it.
      --open_;
      changed_.SignalAll();
      return opened.error();
    }
    opened_any_ = true;
    auto conn = std::move(opened).value();
    // Close() could not see this connection while it was being opened, so it is dropped here and
    // its destructor closes it.
    if (closed_) {
      --open_;
      return Error(kClosedText);
    }
    live_.insert(conn->serial());
    // A transaction may have been pinned meanwhile; then that connection
    // serves this statement and the new one waits among the idle.
    if (pinned_.empty()) return ConnectionLease(shared_from_this(), std::move(conn));
    ParkIdle(std::move(conn));
  }
}

void ConnectionPool::ParkIdle(std::unique_ptr<Connection> conn) {
  if (!closed_ && idle_.size() < kMaxIdle) {
    idle_.push_back(std::move(conn));
    return;
  }
  // Taking the serial out of live_ makes a later Acquire(serial) fail instead of waiting for a
  // connection that is gone.
  --open_;
  live_.erase(conn->serial());
  (void)conn->Close();
}

std::unique_ptr<Connection> ConnectionPool::TakeSerial(uint64_t serial) {
  auto matches = [serial](const auto& c) { return c->serial() == serial; };
  if (auto it = std::find_if(parked_.begin(), parked_.end(), matches); it != parked_.end()) {
    auto conn = std::move(*it);
    parked_.erase(it);
    return conn;
  }
  if (auto it = std::find_if(idle_.begin(), idle_.end(), matches); it != idle_.end()) {
    auto conn = std::move(*it);
    idle_.erase(it);
    return conn;
  }
  return nullptr;
}

Result<ConnectionLease> ConnectionPool::Acquire(uint64_t serial) {
  MutexLock lock(mutex_);
  for (;;) {
    // Checked again after each wait, as the connection may have been closed meanwhile. While the
    // serial is live, a null from TakeSerial means it is leased.
    if (closed_ || !live_.count(serial)) return Error(kClosedText);
    if (auto conn = TakeSerial(serial)) return ConnectionLease(shared_from_this(), std::move(conn));
    changed_.Wait(mutex_);
  }
}

void ConnectionPool::Release(std::unique_ptr<Connection> conn) {
  MutexLock lock(mutex_);
  auto pin = std::find(pinned_.begin(), pinned_.end(), conn.get());
  if (!closed_ && (conn->InTransaction() || conn->HasCursors())) {
    // A connection already pinned keeps its place in the order.
    if (pin == pinned_.end()) pinned_.push_back(conn.get());
    parked_.push_back(std::move(conn));
  } else {
    if (pin != pinned_.end()) pinned_.erase(pin);
    // Closing a connection inside a transaction rolls the transaction back.
    ParkIdle(std::move(conn));
  }
  changed_.SignalAll();
}

Status ConnectionPool::Close() {
  std::vector<std::unique_ptr<Connection>> to_close;
  {
    MutexLock lock(mutex_);
    if (closed_) return Status::Ok();
    closed_ = true;
    for (auto& conn : idle_) to_close.push_back(std::move(conn));
    for (auto& conn : parked_) to_close.push_back(std::move(conn));
    idle_.clear();
    parked_.clear();
    pinned_.clear();
    for (auto& conn : to_close) live_.erase(conn->serial());
    // Leased connections stay counted: with one idle, one parked and one leased, open_ falls from
    // 3 to 1, and Release brings it to 0.
    open_ -= to_close.size();
    changed_.SignalAll();
  }
  // Closing runs outside the lock and goes on after a failure, so every connection gets closed.
  Status first;
  for (auto& conn : to_close) {
    Status closed = conn->Close();
    if (first.ok() && !closed.ok()) first = closed;
  }
  return first;
}

size_t ConnectionPool::OpenCount() const {
  MutexLock lock(mutex_);
  return open_;
}

size_t ConnectionPool::IdleCount() const {
  MutexLock lock(mutex_);
  return idle_.size();
}

}  // namespace rumo::database
