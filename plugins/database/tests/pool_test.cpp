// The database handle's connection pool, directly and through the channel.
#include <sqlite3.h>

#include <future>
#include <thread>

#include "plugins/database/connection_pool.h"
#include "plugins/database/row_cursor.h"
#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

using namespace std::chrono_literals;

std::string Scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

class PoolTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(PoolTest, OpensLazilyAndKeepsAtMostTwoIdle) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "k");
  EXPECT_EQ(pool->OpenCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "p.db"));
  {
    std::vector<ConnectionLease> leases;
    for (int i = 0; i < 4; ++i) {
      auto lease = pool->Acquire();
      ASSERT_TRUE(lease.ok()) << lease.error().message();
      leases.push_back(std::move(lease).value());
    }
    EXPECT_EQ(pool->OpenCount(), 4u);
  }
  EXPECT_EQ(pool->OpenCount(), 2u);
  EXPECT_EQ(pool->IdleCount(), 2u);
  EXPECT_TRUE(pool->Close().ok());
  EXPECT_EQ(pool->OpenCount(), 0u);
  auto after = pool->Acquire();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error().message(), "sql: database is closed");
}

TEST_F(PoolTest, HandsOutTheEarliestIdleFirst) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "");
  auto a = pool->Acquire();
  auto b = pool->Acquire();
  sqlite3* db_a = a->db();
  sqlite3* db_b = b->db();
  { ConnectionLease back_first = std::move(b).value(); }
  { ConnectionLease back_second = std::move(a).value(); }
  auto x = pool->Acquire();
  auto y = pool->Acquire();
  EXPECT_EQ(x->db(), db_b);
  EXPECT_EQ(y->db(), db_a);
}

TEST_F(PoolTest, EveryConnectionGetsTheSetup) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "");
  auto a = pool->Acquire();
  ASSERT_EQ(sqlite3_exec(a->db(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto b = pool->Acquire();
  EXPECT_EQ(Scalar(b->db(), "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(Scalar(b->db(), "PRAGMA locking_mode"), "normal");
  EXPECT_EQ(Scalar(b->db(), "PRAGMA synchronous"), "1");
  EXPECT_EQ(Scalar(b->db(), "PRAGMA foreign_keys"), "0");
  EXPECT_EQ(sqlite3_busy_timeout(b->db(), 5000), SQLITE_OK);
}

TEST_F(PoolTest, SetupFailureFailsTheAcquire) {
  auto pool = ConnectionPool::Create(dir_ / "missing/dir/p.db", "");
  auto lease = pool->Acquire();
  ASSERT_FALSE(lease.ok());
  EXPECT_EQ(lease.error().message(), "unable to open database file (code 14)");
  EXPECT_EQ(pool->OpenCount(), 0u);
}

TEST_F(PoolTest, ABusyConnectionClosesWhenItComesBack) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "");
  auto busy = pool->Acquire();
  { auto idle = pool->Acquire(); }
  EXPECT_EQ(pool->OpenCount(), 2u);
  EXPECT_TRUE(pool->Close().ok());
  EXPECT_EQ(pool->OpenCount(), 1u);
  EXPECT_EQ(Scalar(busy->db(), "SELECT 40 + 2"), "42");
  { auto done = std::move(busy).value(); }
  EXPECT_EQ(pool->OpenCount(), 0u);
}

// Mended: a connection left inside a transaction serves every statement
// until the transaction ends.
TEST_F(PoolTest, ATransactionPinsItsConnection) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "");
  sqlite3* in_tx = nullptr;
  {
    auto a = pool->Acquire();
    auto b = pool->Acquire();
    in_tx = b->db();
    ASSERT_EQ(sqlite3_exec(b->db(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Without the pin the earliest idle (a) would come first.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool->Acquire()->db(), in_tx);

  // While the pinned connection is busy, others wait for it.
  auto holder = pool->Acquire();
  ASSERT_EQ(holder->db(), in_tx);
  auto waiter = std::async(std::launch::async, [&] { return pool->Acquire()->db(); });
  EXPECT_EQ(waiter.wait_for(200ms), std::future_status::timeout);
  ASSERT_EQ(sqlite3_exec(holder->db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  { auto done = std::move(holder).value(); }
  EXPECT_NE(waiter.get(), nullptr);
  // The transaction is over: two statements may run side by side again.
  auto p = pool->Acquire();
  auto q = pool->Acquire();
  EXPECT_NE(p->db(), q->db());
}

// A cursor's statement lives on its connection: every statement goes there
// until the last cursor is gone, and it can be asked for by its serial.
TEST_F(PoolTest, ACursorPinsItsConnection) {
  auto pool = ConnectionPool::Create(dir_ / "p.db", "");
  uint64_t with_cursor = 0;
  {
    auto a = pool->Acquire();
    auto b = pool->Acquire();
    with_cursor = b->connection().serial();
    b->connection().cursors().emplace(1, nullptr);
  }
  EXPECT_EQ(pool->OpenCount(), 2u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool->Acquire()->connection().serial(), with_cursor);
  {
    auto again = pool->Acquire(with_cursor);
    ASSERT_TRUE(again.ok());
    again->connection().cursors().clear();
  }
  auto p = pool->Acquire();
  auto q = pool->Acquire();
  EXPECT_NE(p->connection().serial(), q->connection().serial());
  // A serial that names no open connection fails.
  EXPECT_FALSE(pool->Acquire(uint64_t{1} << 60).ok());
}

// Mended: a second connection to ":memory:" would be another, empty database.
TEST_F(PoolTest, MemoryDatabaseKeepsOneConnection) {
  for (const char* path : {":memory:", "file::memory:", "file:x?mode=memory"}) {
    auto pool = ConnectionPool::Create(path, "");
    auto first = pool->Acquire();
    ASSERT_TRUE(first.ok());
    sqlite3* db = first->db();
    auto second = std::async(std::launch::async, [&] { return pool->Acquire()->db(); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout) << path;
    { auto done = std::move(first).value(); }
    EXPECT_EQ(second.get(), db) << path;
    EXPECT_EQ(pool->OpenCount(), 1u);
  }
  EXPECT_FALSE(IsMemoryPath("file:/tmp/x.db"));
  EXPECT_FALSE(IsMemoryPath("memory.db"));
}

// A query slow enough that calls made together overlap.
const std::string kSlowQuery =
    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) SELECT count(*) FROM c";

// Mended: after overlapping calls the pool holds two idle connections;
// BEGIN, INSERT and ROLLBACK from successive calls must still be one
// transaction.
TEST_F(SqfliteTest, TransactionStaysOnItsConnectionAfterOverlappingCalls) {
  int32_t id = Open(DbPath("tx.db"), "pw");
  Exec(id, "CREATE TABLE t(x)");
  std::vector<std::future<Reply>> overlapping;
  for (int i = 0; i < 3; ++i) overlapping.push_back(CallAsync("query", Statement(id, kSlowQuery)));
  for (auto& reply : overlapping) EXPECT_TRUE(reply.get().is_success());

  Exec(id, "BEGIN");
  Exec(id, "INSERT INTO t VALUES (1)");
  Exec(id, "ROLLBACK");
  EXPECT_EQ(Rows(id, "SELECT count(*) FROM t"), (ValueList{Value(ValueList{int64_t{0}})}));

  Exec(id, "BEGIN IMMEDIATE");
  Exec(id, "INSERT INTO t VALUES (2)");
  // A reader that comes along mid-transaction gets its turn on the
  // transaction's connection and does not hold the transaction up.
  auto reader = CallAsync("query", Statement(id, "SELECT count(*) FROM t"));
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(reader.get().is_success());
  Exec(id, "INSERT INTO t VALUES (3)");
  Reply commit = Call("execute", Statement(id, "COMMIT"));
  EXPECT_TRUE(commit.is_success()) << commit.message;
  EXPECT_EQ(Rows(id, "SELECT x FROM t ORDER BY x"),
            (ValueList{Value(ValueList{int64_t{2}}), Value(ValueList{int64_t{3}})}));
}

// Mended: overlapping calls on ":memory:" all see the same database.
TEST_F(SqfliteTest, MemoryDatabaseIsOneDatabaseForOverlappingCalls) {
  int32_t id = Open(":memory:");
  Exec(id, "CREATE TABLE t(x)");
  Exec(id, "INSERT INTO t VALUES (5)");
  std::vector<std::future<Reply>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(CallAsync("query", Statement(id, kSlowQuery + ", (SELECT x FROM t)")));
  }
  for (auto& call : calls) {
    Reply reply = call.get();
    EXPECT_TRUE(reply.is_success()) << reply.message;
  }
  EXPECT_EQ(Rows(id, "SELECT x FROM t"), (ValueList{Value(ValueList{int64_t{5}})}));
}

}  // namespace
}  // namespace rumo::database::test_kit
