// Statements kept for texts that come back: reused, never holding a lock or
// a stale binding, dropped beyond the capacity and before closing.
#include "plugins/database/statement_cache.h"

#include <sqlite3.h>

#include "plugins/database/connection.h"
#include "plugins/database/sql_runner.h"
#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

// Runs SQL straight through RunSql and RunQuery on a single connection, without the channel, and
// then looks into that connection's statement cache to see what each run left there. Kept is the
// probe: it takes a statement out by its text and puts it back, so a test can compare raw pointers
// before and after a run. Query goes the long way through an encoded reply to read table contents.
// Each test starts from an empty table t whose UNIQUE column gives it an easy way to make a
// statement fail.
class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::Open(dir_ / "c.db", "");
    ASSERT_TRUE(opened.ok());
    conn_ = std::move(opened).value();
    ASSERT_TRUE(RunSql(*conn_, "CREATE TABLE t(x UNIQUE)", EncodedArguments()).ok());
  }
  // The rows reply of a query run through the SQL runner.
  Result<Value> Query(const std::string& sql) {
    // The zero stands for the success byte of a reply envelope, which DecodedRows expects ahead of
    // the rows.
    Bytes reply{0};
    Status done = RunQuery(*conn_, sql, EncodedArguments(), reply);
    if (!done.ok()) return done.error();
    return DecodedRows(reply);
  }
  sqlite3_stmt* Kept(const std::string& sql) {
    StatementPtr stmt = conn_->statements().Take(sql);
    // The pointer is read before the statement moves back into the cache, which owns it again
    // afterwards. Callers may compare it but must not finalize it. It is null when the text is not
    // kept.
    sqlite3_stmt* raw = stmt.get();
    if (stmt) conn_->statements().Put(sql, std::move(stmt));
    return raw;
  }
  TempDir dir_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(StatementCacheTest, KeepsSingleStatementTextsOnly) {
  const std::string insert = "INSERT INTO t VALUES (?)";
  ASSERT_TRUE(RunSql(*conn_, insert, EncodedArguments({Value(1)})).ok());
  sqlite3_stmt* kept = Kept(insert);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(RunSql(*conn_, insert, EncodedArguments({Value(2)})).ok());
  EXPECT_EQ(Kept(insert), kept);  // the same statement, run again

  const std::string two = "INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)";
  ASSERT_TRUE(RunSql(*conn_, two, EncodedArguments()).ok());
  EXPECT_EQ(Kept(two), nullptr);
  auto rows = Query("SELECT x FROM t ORDER BY x");
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->AsMap().Find("rows")->AsList().size(), 4u);
}

TEST_F(StatementCacheTest, AKeptStatementHoldsNoLock) {
  ASSERT_TRUE(RunSql(*conn_, "INSERT INTO t VALUES (1), (2), (3)", EncodedArguments()).ok());
  // Stepped once, stopped after its first row, then kept.
  ASSERT_TRUE(RunSql(*conn_, "SELECT x FROM t", EncodedArguments()).ok());
  ASSERT_NE(Kept("SELECT x FROM t"), nullptr);
  auto other = Connection::Open(dir_ / "c.db", "");
  ASSERT_TRUE(other.ok());
  // With no busy timeout a lock still held by the kept SELECT makes BEGIN EXCLUSIVE fail at once.
  sqlite3_busy_timeout((*other)->db(), 0);
  EXPECT_EQ(sqlite3_exec((*other)->db(), "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK)
      << (*other)->LastError();
}

TEST_F(StatementCacheTest, AFailedStatementIsNotKept) {
  const std::string insert = "INSERT INTO t VALUES (?)";
  ASSERT_TRUE(RunSql(*conn_, insert, EncodedArguments({Value(1)})).ok());
  auto failed = RunSql(*conn_, insert, EncodedArguments({Value(1)}));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "UNIQUE constraint failed: t.x (code 2067)");
  EXPECT_EQ(Kept(insert), nullptr);
  EXPECT_TRUE(RunSql(*conn_, insert, EncodedArguments({Value(2)})).ok());
}

TEST_F(StatementCacheTest, BindingsDoNotOutliveTheirCall) {
  const std::string insert = "INSERT INTO t VALUES (?)";
  {
    std::string long_text(1000, 'a');
    ASSERT_TRUE(RunSql(*conn_, insert, EncodedArguments({Value(long_text)})).ok());
  }
  // release() takes the statement away from both cache and smart pointer, so the test has to
  // finalize it itself.
  sqlite3_stmt* kept = conn_->statements().Take(insert).release();
  ASSERT_NE(kept, nullptr);
  // Cleared: stepping without binding inserts NULL, not freed memory.
  EXPECT_EQ(sqlite3_step(kept), SQLITE_DONE);
  sqlite3_finalize(kept);
  auto rows = Query("SELECT count(*) FROM t WHERE x IS NULL");
  EXPECT_EQ(rows->AsMap().Find("rows")->AsList()[0].AsList()[0], Value(int64_t{1}));
}

TEST_F(StatementCacheTest, DropsTheLeastRecentlyUsedBeyondTheCapacity) {
  // The bound is inclusive: kCapacity + 1 different texts run, one more than fits, so only "SELECT
  // 0" has to go.
  for (size_t i = 0; i <= StatementCache::kCapacity; ++i) {
    ASSERT_TRUE(Query("SELECT " + std::to_string(i)).ok());
  }
  EXPECT_EQ(Kept("SELECT 0"), nullptr);
  EXPECT_NE(Kept("SELECT 1"), nullptr);
  EXPECT_NE(Kept("SELECT " + std::to_string(StatementCache::kCapacity)), nullptr);
  // Kept statements do not stop the connection from closing.
  EXPECT_TRUE(conn_->Close().ok());
}

}  // namespace
}  // namespace rumo::database::test_kit
