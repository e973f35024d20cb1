// Transactions by id: the id a BEGIN gets, the calls that wait for the
// transaction and the ways it ends. Old clients (no "transactionId") are
// covered by the pool tests and must see no change.
#include <future>
#include <set>
#include <thread>

#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

using namespace std::chrono_literals;

// Long enough for a call that could run to have run.
constexpr auto kWaits = 300ms;

ValueMap InTransaction(ValueMap args, Value transaction_id) {
  args.Set("transactionId", std::move(transaction_id));
  return args;
}

// How the client starts and ends a transaction by id.
ValueMap Begin(int32_t db, const std::string& sql = "BEGIN IMMEDIATE") {
  ValueMap args = InTransaction(Statement(db, sql), Value());
  args.Set("inTransaction", true);
  return args;
}
ValueMap End(int32_t db, Value transaction_id, const std::string& sql = "COMMIT") {
  ValueMap args = InTransaction(Statement(db, sql), std::move(transaction_id));
  args.Set("inTransaction", false);
  return args;
}

bool Waits(std::future<Reply>& reply) { return reply.wait_for(kWaits) == std::future_status::timeout; }

class TransactionTest : public SqfliteTest {
 protected:
  void SetUp() override {
    SqfliteTest::SetUp();
    db_ = Open(DbPath("tx.db"), "pw", true);
    Exec(db_, "CREATE TABLE t(x INTEGER UNIQUE)");
  }

  // Starts a transaction and returns its id.
  int32_t BeginTransaction() {
    Value reply = Ok("execute", Begin(db_));
    if (!reply.is(ValueKind::kMap)) {
      ADD_FAILURE() << "no transaction id: " << DebugString(reply);
      return 0;
    }
    EXPECT_EQ(reply.AsMap().size(), 1u);
    return reply.AsMap().Find("transactionId")->AsInt32();
  }

  Value Insert(int64_t x, std::optional<int32_t> transaction_id) {
    ValueMap args = Statement(db_, "INSERT INTO t VALUES (?)", {x});
    if (transaction_id) args.Set("transactionId", *transaction_id);
    return Ok("insert", args);
  }

  ValueList Xs() { return Rows(db_, "SELECT x FROM t ORDER BY x"); }
  static ValueList XsOf(std::initializer_list<int64_t> xs) {
    ValueList rows;
    for (int64_t x : xs) rows.emplace_back(ValueList{x});
    return rows;
  }

  int32_t db_ = 0;
};

TEST_F(TransactionTest, BeginWithANullIdRepliesANewIdPerTransaction) {
  int32_t first = BeginTransaction();
  EXPECT_EQ(first, 1);
  Ok("execute", End(db_, first));
  EXPECT_EQ(BeginTransaction(), 2);
  Ok("execute", End(db_, 2, "ROLLBACK"));
  // Every database counts its own.
  int32_t other = Open(DbPath("other.db"));
  Value reply = Ok("execute", Begin(other));
  EXPECT_EQ(reply, Value(ValueMap{{"transactionId", 1}}));
  // An old client's BEGIN (no "transactionId") still replies null.
  Ok("execute", End(other, 1));
  EXPECT_EQ(Ok("execute", ValueMap{{"id", other}, {"sql", "BEGIN"}, {"inTransaction", true}}), Value());
  EXPECT_EQ(Ok("execute", ValueMap{{"id", other}, {"sql", "COMMIT"}, {"inTransaction", false}}), Value());
}

TEST_F(TransactionTest, CallsWithoutTheIdWaitAndRunAfterCommit) {
  Insert(50, std::nullopt);
  int32_t tx = BeginTransaction();
  Insert(1, tx);
  // The waiting calls run side by side once released: none depends on another.
  auto plain_query = CallAsync("query", Statement(db_, "SELECT count(*) FROM t WHERE x < 10"));
  auto plain_insert = CallAsync("insert", Statement(db_, "INSERT INTO t VALUES (10)"));
  auto other_id = CallAsync("update", InTransaction(Statement(db_, "UPDATE t SET x = x + 100 WHERE x = 50"), 77));
  auto batch = CallAsync("batch", ValueMap{{"id", db_}, {"operations", ValueList{Operation("query", "SELECT 1")}}});
  EXPECT_TRUE(Waits(plain_query));
  EXPECT_TRUE(Waits(plain_insert));
  EXPECT_TRUE(Waits(other_id));
  EXPECT_TRUE(Waits(batch));
  // The transaction's own calls go ahead of them, batches included.
  Insert(2, tx);
  ValueMap in_batch{{"id", db_}, {"transactionId", tx},
                    {"operations", ValueList{Operation("insert", "INSERT INTO t VALUES (3)"),
                                             Operation("query", "SELECT count(*) FROM t")}}};
  EXPECT_EQ(Ok("batch", in_batch),
            Value(ValueList{ValueMap{{"result", int64_t{4}}},
                            ValueMap{{"result", ValueMap{{"columns", ValueList{"count(*)"}},
                                                         {"rows", ValueList{ValueList{int64_t{4}}}}}}}}));
  EXPECT_EQ(Ok("execute", End(db_, tx)), Value());

  // The waiting calls ran after the COMMIT: the count saw every row of it.
  Reply counted = plain_query.get();
  ASSERT_TRUE(counted.is_success()) << counted.message;
  EXPECT_EQ(counted.value.AsMap().Find("rows")->AsList(), XsOf({3}));
  EXPECT_TRUE(plain_insert.get().is_success());
  EXPECT_TRUE(other_id.get().is_success());
  EXPECT_TRUE(batch.get().is_success());
  EXPECT_EQ(Xs(), XsOf({1, 2, 3, 10, 150}));
}

TEST_F(TransactionTest, ACallThatBeginsWaitsInLineAndHoldsBackThoseBehindIt) {
  int32_t first = BeginTransaction();
  auto before = CallAsync("insert", Statement(db_, "INSERT INTO t VALUES (1)"));
  std::this_thread::sleep_for(50ms);
  auto second_begin = CallAsync("execute", Begin(db_));
  std::this_thread::sleep_for(50ms);
  auto after = CallAsync("query", Statement(db_, "SELECT count(*) FROM t"));
  EXPECT_TRUE(Waits(before));
  EXPECT_TRUE(Waits(second_begin));
  Ok("execute", End(db_, first));

  // In arrival order: the plain insert, then the second transaction; the
  // query behind it waits for that one to end.
  EXPECT_TRUE(before.get().is_success());
  Reply begun = second_begin.get();
  ASSERT_TRUE(begun.is_success()) << begun.message;
  int32_t second = begun.value.AsMap().Find("transactionId")->AsInt32();
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(Waits(after));
  Insert(2, second);
  Ok("execute", End(db_, second));
  Reply counted = after.get();
  ASSERT_TRUE(counted.is_success());
  EXPECT_EQ(counted.value.AsMap().Find("rows")->AsList(), XsOf({2}));
}

TEST_F(TransactionTest, RollbackByMinusOneAfterARestart) {
  int32_t tx = BeginTransaction();
  Insert(1, tx);
  auto waiting = CallAsync("query", Statement(db_, "SELECT count(*) FROM t"));
  // The restarted client opens the same path again, with its key, and
  // learns that a transaction is open.
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", DbPath("tx.db")}, {"password", "pw"}, {"singleInstance", true}}),
            Value(ValueMap{{"id", db_}, {"recovered", true}, {"recoveredInTransaction", true}}));
  EXPECT_TRUE(Waits(waiting));
  EXPECT_EQ(Ok("execute", End(db_, -1, "ROLLBACK")), Value());
  Reply counted = waiting.get();
  ASSERT_TRUE(counted.is_success());
  EXPECT_EQ(counted.value.AsMap().Find("rows")->AsList(), XsOf({0}));
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", DbPath("tx.db")}, {"password", "pw"}, {"singleInstance", true}}),
            Value(ValueMap{{"id", db_}, {"recovered", true}}));
  // With nothing open, -1 runs like any call.
  Insert(5, -1);
  EXPECT_EQ(Xs(), XsOf({5}));
}

// SQLite rolls the whole transaction back when an INSERT OR ROLLBACK meets a
// constraint, and when a trigger raises ROLLBACK.
TEST_F(TransactionTest, AStatementThatRollsBackEndsTheTransaction) {
  Exec(db_, "CREATE TABLE guard(v)");
  Exec(db_, "CREATE TRIGGER no_negatives BEFORE INSERT ON guard WHEN NEW.v < 0 "
            "BEGIN SELECT RAISE(ROLLBACK, 'negative'); END");
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
      {"INSERT OR ROLLBACK INTO t VALUES (1)", "UNIQUE constraint failed: t.x (code 2067)"},
      {"INSERT INTO guard VALUES (-1)", "negative (code 1811)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Exec(db_, "DELETE FROM t");
    int32_t tx = BeginTransaction();
    Insert(1, tx);
    auto waiting = CallAsync("query", Statement(db_, "SELECT count(*) FROM t"));
    EXPECT_TRUE(Waits(waiting));
    Reply failed = Call("execute", InTransaction(Statement(db_, c.sql), tx));
    EXPECT_EQ(failed.code, "sqlite_error");
    EXPECT_EQ(failed.message, c.message);
    // The queue is released without a COMMIT or ROLLBACK.
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get().value.AsMap().Find("rows")->AsList(), XsOf({0}));
    // The client's own ROLLBACK then finds no transaction, as SQLite says.
    Reply rollback = Call("execute", End(db_, tx, "ROLLBACK"));
    EXPECT_EQ(rollback.message, "cannot rollback - no transaction is active (code 1)");
  }
}

// A COMMIT that fails leaves SQLite's transaction open; the client counts
// it ended, so it is rolled back rather than left to swallow later calls.
TEST_F(TransactionTest, AFailedCommitEndsTheTransaction) {
  Exec(db_, "PRAGMA foreign_keys = ON");
  Exec(db_, "CREATE TABLE parent(id INTEGER PRIMARY KEY)");
  Exec(db_, "CREATE TABLE child(p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  int32_t tx = BeginTransaction();
  Ok("execute", InTransaction(Statement(db_, "INSERT INTO child VALUES (42)"), tx));
  Insert(1, tx);
  Reply commit = Call("execute", End(db_, tx));
  EXPECT_EQ(commit.code, "sqlite_error");
  EXPECT_EQ(commit.message, "FOREIGN KEY constraint failed (code 787)");
  auto after = CallAsync("query", Statement(db_, "SELECT count(*) FROM child"));
  ASSERT_EQ(after.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(after.get().value.AsMap().Find("rows")->AsList(), XsOf({0}));
  EXPECT_EQ(Xs(), XsOf({}));
  EXPECT_EQ(BeginTransaction(), tx + 1);
}

TEST_F(TransactionTest, ABeginThatFailsStartsNothing) {
  Reply failed = Call("execute", Begin(db_, "BEGIN; SELECT * FROM missing"));
  EXPECT_EQ(failed.code, "sqlite_error");
  EXPECT_EQ(failed.message, "no such table: missing (code 1)");
  // Nothing waits, no transaction is left behind, and no id was used up.
  Insert(1, std::nullopt);
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", DbPath("tx.db")}, {"password", "pw"}, {"singleInstance", true}}),
            Value(ValueMap{{"id", db_}, {"recovered", true}}));
  // A "BEGIN" that opened nothing replies null, as for an old client.
  EXPECT_EQ(Ok("execute", Begin(db_, "SELECT 1")), Value());
  EXPECT_EQ(BeginTransaction(), 1);
}

TEST_F(TransactionTest, ClosingTheDatabaseRollsBackAndFailsTheWaitingCalls) {
  int32_t tx = BeginTransaction();
  Insert(1, tx);
  auto waiting = CallAsync("update", Statement(db_, "UPDATE t SET x = 2"));
  EXPECT_TRUE(Waits(waiting));
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", db_}}), Value());
  Reply failed = waiting.get();
  EXPECT_EQ(failed.code, "error");
  EXPECT_EQ(failed.message, "sql: database is closed");
  int32_t again = Open(DbPath("tx.db"), "pw");
  EXPECT_EQ(Rows(again, "SELECT count(*) FROM t"), XsOf({0}));
}

// Clients with and without ids at once: every transaction is all or
// nothing, no call is lost, no call waits forever.
TEST_F(TransactionTest, ManyClientsAtOnce) {
  constexpr int kTransactions = 6;
  constexpr int kPlain = 6;
  std::vector<std::future<std::vector<std::string>>> clients;
  for (int client = 0; client < kTransactions + kPlain; ++client) {
    clients.push_back(std::async(std::launch::async, [this, client] {
      std::vector<std::string> failures;
      auto check = [&failures](const Reply& reply, const char* what) {
        if (!reply.is_success()) failures.push_back(std::string(what) + ": " + reply.message);
        return reply.is_success();
      };
      for (int round = 0; round < 4; ++round) {
        int64_t base = client * 100 + round * 10;
        if (client < kTransactions) {
          Reply begun = Call("execute", Begin(db_, "BEGIN"));
          if (!check(begun, "begin")) continue;
          int32_t tx = begun.value.AsMap().Find("transactionId")->AsInt32();
          for (int64_t i = 0; i < 3; ++i) {
            check(Call("insert", InTransaction(Statement(db_, "INSERT INTO t VALUES (?)", {base + i}), tx)), "insert");
          }
          // Every other transaction is rolled back.
          check(Call("execute", End(db_, tx, round % 2 ? "ROLLBACK" : "COMMIT")), "end");
        } else {
          check(Call("insert", Statement(db_, "INSERT INTO t VALUES (?)", {base})), "plain insert");
          check(Call("query", Statement(db_, "SELECT count(*) FROM t")), "plain query");
        }
      }
      return failures;
    }));
  }
  for (auto& client : clients) {
    for (const std::string& failure : client.get()) ADD_FAILURE() << failure;
  }
  std::set<int64_t> seen;
  for (const Value& row : Xs()) seen.insert(row.AsList()[0].AsInt64());
  std::set<int64_t> expected;
  for (int client = 0; client < kTransactions + kPlain; ++client) {
    for (int round = 0; round < 4; ++round) {
      int64_t base = client * 100 + round * 10;
      if (client >= kTransactions) {
        expected.insert(base);
      } else if (round % 2 == 0) {
        for (int64_t i = 0; i < 3; ++i) expected.insert(base + i);
      }
    }
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace rumo::database::test_kit
