// Cursors: pages in order, the end of a cursor, its connection, and the
// replies for cursors that are not open.
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <future>

#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

using namespace std::chrono_literals;

// The page size goes along as one more argument of an ordinary query. When rows are left after the
// first page, the reply carries a cursorId to hand to Next.
ValueMap CursorQuery(int32_t db, const std::string& sql, int32_t page_size) {
  ValueMap args = Statement(db, sql);
  args.Set("cursorPageSize", page_size);
  return args;
}

// The cancel key is left out unless asked for, so the default call simply requests the next page.
// A caller inside a transaction adds transactionId to the returned map itself.
ValueMap Next(int32_t db, int32_t cursor_id, bool cancel = false) {
  ValueMap args{{"id", db}, {"cursorId", cursor_id}};
  if (cancel) args.Set("cancel", true);
  return args;
}

// An empty result means the page was the last one, which is how ReadAll knows when to stop. It
// expects a page reply, not the null value that a cancel returns.
std::optional<int32_t> CursorId(const Value& page) {
  const Value* id = page.AsMap().Find("cursorId");
  if (!id) return std::nullopt;
  return id->AsInt32();
}

// The reference points into `page`, so the page must outlive it: keep the reply in a variable
// first. Find's result is used unchecked, so this is for page replies, which carry rows.
const ValueList& PageRows(const Value& page) { return page.AsMap().Find("rows")->AsList(); }

// True when no connection holds any lock on the (unencrypted) file: an
// exclusive lock can be taken at once.
bool NoLockOn(const std::string& path) {
  // A raw connection of its own competes for the file lock like any other client. It sets no busy
  // timeout, so a reader's shared lock makes BEGIN EXCLUSIVE fail at once instead of waiting.
  sqlite3* db = nullptr;
  bool free = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Gives back the lock just taken. If BEGIN failed there is no transaction to roll back, and that
  // error is ignored on purpose.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  // Needed even after a failed open, since SQLite usually hands back a handle then too.
  sqlite3_close(db);
  return free;
}

// Each test starts with an encrypted database open as db_. Tests that need the plain file or a
// memory database open their own beside it.
class CursorTest : public SqfliteTest {
 protected:
  void SetUp() override {
    SqfliteTest::SetUp();
    db_ = Open(DbPath("cursor.db"), "pw");
  }

  // Fills `n` rows: n 1..count, label "row<n>".
  void Fill(int32_t db, int count) {
    Exec(db, "CREATE TABLE numbers(n INTEGER PRIMARY KEY, label TEXT, even BOOLEAN)");
    // The recursion counts up from 1 while n is below the bound count: for 3 it yields 1, 2, 3,
    // giving (1, 'row1', 0), (2, 'row2', 1), (3, 'row3', 0). The first row does not depend on the
    // bound, so a count of 0 would still insert one.
    Exec(db, "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
             "INSERT INTO numbers SELECT n, 'row' || n, n % 2 = 0 FROM c",
         {count});
  }

  // Reads a whole cursor; between pages, `between` runs other calls.
  std::vector<Value> ReadAll(int32_t db, const ValueMap& query, const std::function<void()>& between = nullptr) {
    // The first page comes from "query" and the later ones from "queryCursorNext", for as long as
    // the newest page names a cursor. `between` runs before each follow-up, so 100 pages mean 99
    // runs.
    std::vector<Value> pages{Ok("query", query)};
    while (auto id = CursorId(pages.back())) {
      if (between) between();
      pages.push_back(Ok("queryCursorNext", Next(db, *id)));
      // Keeps a cursor that never reports its end from hanging the test.
      if (pages.size() > 100000) break;
    }
    return pages;
  }

  int32_t db_ = 0;
};

TEST_F(CursorTest, TenThousandRowsInPagesOfAHundredWhileOtherCallsRun) {
  Fill(db_, 10000);
  Exec(db_, "CREATE TABLE log(entry)");
  // Another client keeps using the database the whole time.
  std::atomic<bool> reading{true};
  // The lambda captures by reference, so `reading` is declared before this future: the future's
  // destructor waits for the thread, which still needs the flag.
  auto other = std::async(std::launch::async, [&] {
    int calls = 0;
    while (reading) {
      Reply count = Call("query", Statement(db_, "SELECT count(*) FROM numbers WHERE even"));
      EXPECT_TRUE(count.is_success()) << count.message;
      ++calls;
    }
    return calls;
  });
  int between = 0;
  std::vector<Value> pages = ReadAll(db_, CursorQuery(db_, "SELECT n, label, even FROM numbers ORDER BY n", 100), [&] {
    // Writes land between pages too: the cursor's read lock does not keep
    // them out.
    Ok("insert", Statement(db_, "INSERT INTO log VALUES (?)", {++between}));
  });
  // Has to come before get(), which waits for a loop that ends only when the flag drops.
  reading = false;
  EXPECT_GT(other.get(), 0);

  // 10000 rows in pages of 100 fill exactly 100 pages; the last full page already ends the cursor,
  // with no empty page after it.
  ASSERT_EQ(pages.size(), 100u);
  // Runs on across page borders, so a row that is skipped, repeated or out of order fails the
  // comparison. After row 10000 it stands at 10001.
  int64_t expected = 1;
  for (size_t i = 0; i < pages.size(); ++i) {
    const ValueMap& page = pages[i].AsMap();
    EXPECT_EQ(*page.Find("columns"), Value(ValueList{"n", "label", "even"}));
    EXPECT_EQ(PageRows(pages[i]).size(), 100u);
    // Only the page with the last row lacks a cursor id.
    EXPECT_EQ(page.Contains("cursorId"), i + 1 < pages.size()) << i;
    for (const Value& row : PageRows(pages[i])) {
      EXPECT_EQ(row, Value(ValueList{expected, "row" + std::to_string(expected), expected % 2 == 0}));
      ++expected;
    }
  }
  EXPECT_EQ(expected, 10001);
  // One insert ran before each page but the first: 100 - 1 = 99.
  EXPECT_EQ(Rows(db_, "SELECT count(*) FROM log"), (ValueList{ValueList{int64_t{99}}}));
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", db_}}), Value());
}

TEST_F(CursorTest, PageCountsAtTheEdges) {
  Fill(db_, 250);
  // `pages` lists the expected row count of each page. 200 rows by 100 give two pages and no empty
  // third, 101 give 100 and 1, and an empty result still sends one page with no rows. No limit
  // exceeds the 250 rows filled in.
  struct Case {
    int limit;
    int page_size;
    std::vector<size_t> pages;
  } cases[] = {
      {200, 100, {100, 100}}, {50, 100, {50}}, {0, 100, {0}}, {3, 1, {1, 1, 1}}, {250, 1000, {250}}, {101, 100, {100, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " rows, pages of " + std::to_string(c.page_size));
    auto pages = ReadAll(db_, CursorQuery(db_, "SELECT n FROM numbers ORDER BY n LIMIT " + std::to_string(c.limit),
                                          c.page_size));
    std::vector<size_t> sizes;
    for (const Value& page : pages) sizes.push_back(PageRows(page).size());
    EXPECT_EQ(sizes, c.pages);
  }
  // A page size of 0 (or none) is a plain query.
  EXPECT_EQ(Ok("query", CursorQuery(db_, "SELECT n FROM numbers LIMIT 2", 0)),
            Value(ValueMap{{"columns", ValueList{"n"}}, {"rows", ValueList{ValueList{int64_t{1}}, ValueList{int64_t{2}}}}}));
}

TEST_F(CursorTest, EarlierStatementsRunAndTheLastOneIsPaged) {
  // All three arguments belong to the INSERT in the middle. The comment after the last semicolon
  // must not count as the last statement, or the SELECT would not be the one paged.
  ValueMap query = CursorQuery(db_,
                               "CREATE TABLE s(v); INSERT INTO s VALUES (?), (?), (?); "
                               "SELECT v FROM s ORDER BY v; -- the rows wanted\n",
                               2);
  query.Set("arguments", ValueList{"c", "a", "b"});
  auto pages = ReadAll(db_, query);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(PageRows(pages[0]), (ValueList{ValueList{"a"}, ValueList{"b"}}));
  EXPECT_EQ(PageRows(pages[1]), (ValueList{ValueList{"c"}}));
}

// The statement outlives the call that opened it, and its arguments with it.
TEST_F(CursorTest, ArgumentsStayBoundAcrossPages) {
  Fill(db_, 40);
  // Beyond the usual small-string buffer, so a binding that still pointed into the opening call's
  // arguments would read freed memory on later pages.
  const std::string prefix = "a prefix long enough to live on the heap: ";
  ValueMap query = CursorQuery(db_, "SELECT ? || label, ? FROM numbers WHERE n <= ? ORDER BY n", 4);
  query.Set("arguments", ValueList{prefix, std::vector<uint8_t>{0, 1, 2, 3}, 30});
  auto pages = ReadAll(db_, query);
  // n <= 30 keeps 30 of the 40 rows: seven pages of 4 and one of 2.
  ASSERT_EQ(pages.size(), 8u);
  int n = 0;
  for (const Value& page : pages) {
    for (const Value& row : PageRows(page)) {
      ++n;
      EXPECT_EQ(row, Value(ValueList{prefix + "row" + std::to_string(n), std::vector<uint8_t>{0, 1, 2, 3}}));
    }
  }
  EXPECT_EQ(n, 30);
}

TEST_F(CursorTest, ACancelledCursorFreesItsStatementAndConnection) {
  std::string path = DbPath("plain.db");
  int32_t db = Open(path);
  Fill(db, 500);
  // 10 of 500 rows are read, so the statement is still in the middle of its result and keeps its
  // lock.
  Value first = Ok("query", CursorQuery(db, "SELECT n FROM numbers", 10));
  int32_t cursor = *CursorId(first);
  // The open statement holds a read lock on the file.
  EXPECT_FALSE(NoLockOn(path));
  EXPECT_EQ(Ok("queryCursorNext", Next(db, cursor, true)), Value());
  EXPECT_TRUE(NoLockOn(path));
  // Cancelling drops the id as well, so asking for another page is an error rather than an empty
  // page.
  Reply gone = Call("queryCursorNext", Next(db, cursor));
  EXPECT_EQ(gone.code, "sqlite_error");
  EXPECT_EQ(gone.message, "cursor " + std::to_string(cursor) + " not found");
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", db}}), Value());
}

TEST_F(CursorTest, ClosingTheDatabaseEndsItsCursors) {
  Fill(db_, 100);
  // Two cursors are open at once, both far from their end, so closing has to finish statements
  // that are still running.
  int32_t a = *CursorId(Ok("query", CursorQuery(db_, "SELECT n FROM numbers", 10)));
  int32_t b = *CursorId(Ok("query", CursorQuery(db_, "SELECT label FROM numbers", 10)));
  EXPECT_NE(a, b);
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", db_}}), Value());
  // The database id is looked up before the cursor, so the message speaks of the database.
  Reply after = Call("queryCursorNext", Next(db_, a));
  EXPECT_EQ(after.code, "sqlite_error");
  EXPECT_EQ(after.message, "invalid database");
  // The file is free again: it can be opened and written at once.
  int32_t again = Open(DbPath("cursor.db"), "pw");
  Exec(again, "DELETE FROM numbers");
}

TEST_F(CursorTest, CursorsThatAreNotOpen) {
  Fill(db_, 3);
  // Cancelling an unknown cursor succeeds while reading from it fails. A cursorId that is missing
  // or a string is invalid, and a missing database id is reported even when a cursorId is given.
  struct Case {
    ValueMap args;
    Reply::Kind kind;
    const char* message;
  } cases[] = {
      {Next(db_, 99), Reply::Kind::kError, "cursor 99 not found"},
      {Next(db_, 99, true), Reply::Kind::kSuccess, ""},
      {ValueMap{{"id", db_}}, Reply::Kind::kError, "invalid cursor id"},
      {ValueMap{{"id", db_}, {"cursorId", "1"}}, Reply::Kind::kError, "invalid cursor id"},
      {ValueMap{{"cursorId", 1}}, Reply::Kind::kError, "invalid database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DebugString(Value(c.args)));
    Reply reply = Call("queryCursorNext", c.args);
    EXPECT_EQ(reply.kind, c.kind);
    if (c.kind == Reply::Kind::kError) {
      EXPECT_EQ(reply.code, "sqlite_error");
      EXPECT_EQ(reply.message, c.message);
    }
  }
  // A cursor that has sent its last row is gone as well.
  Value only = Ok("query", CursorQuery(db_, "SELECT n FROM numbers", 2));
  // Three rows in pages of 2: the first page names a cursor, and the second holds the last row and
  // names none.
  int32_t id = *CursorId(only);
  EXPECT_FALSE(CursorId(Ok("queryCursorNext", Next(db_, id))));
  EXPECT_EQ(Call("queryCursorNext", Next(db_, id)).message, "cursor " + std::to_string(id) + " not found");
}

// An in-memory database has one connection: a cursor must share it.
TEST_F(CursorTest, MemoryDatabaseKeepsServingCallsBetweenPages) {
  int32_t mem = Open(":memory:");
  Fill(mem, 30);
  auto pages = ReadAll(mem, CursorQuery(mem, "SELECT n FROM numbers ORDER BY n", 7), [&] {
    Ok("update", Statement(mem, "UPDATE numbers SET label = 'seen' WHERE n = 1"));
  });
  // 30 rows in pages of 7 make four full pages and one of 2. The updates touch only the label, not
  // the sort key, so they cannot change that.
  EXPECT_EQ(pages.size(), 5u);
}

TEST_F(CursorTest, ACursorInsideATransactionById) {
  Fill(db_, 20);
  Exec(db_, "CREATE TABLE notes(v)");
  // BEGIN goes out with a null transactionId and the reply supplies the real one. The calls that
  // belong to the transaction then carry that id.
  ValueMap begin = Statement(db_, "BEGIN IMMEDIATE");
  begin.Set("inTransaction", true);
  begin.Set("transactionId", Value());
  int32_t tx = Ok("execute", begin).AsMap().Find("transactionId")->AsInt32();
  ValueMap query = CursorQuery(db_, "SELECT n FROM numbers ORDER BY n", 5);
  query.Set("transactionId", tx);
  Value first = Ok("query", query);
  int32_t cursor = *CursorId(first);
  // The transaction's writes go on between its cursor's pages.
  ValueMap write = Statement(db_, "INSERT INTO notes VALUES (1)");
  write.Set("transactionId", tx);
  Ok("execute", write);
  ValueMap next = Next(db_, cursor);
  next.Set("transactionId", tx);
  Value second = Ok("queryCursorNext", next);
  // The first page held 1 to 5, so the insert in between neither restarted nor moved the cursor.
  EXPECT_EQ(PageRows(second).front(), Value(ValueList{int64_t{6}}));
  ValueMap commit = Statement(db_, "COMMIT");
  commit.Set("inTransaction", false);
  commit.Set("transactionId", tx);
  EXPECT_EQ(Ok("execute", commit), Value());
  // The cursor outlives the transaction.
  Value third = Ok("queryCursorNext", Next(db_, cursor));
  // Rows 11 to 15, fetched without a transactionId. Five rows remain, so the cursor is still open
  // for the cancel that follows.
  EXPECT_EQ(PageRows(third).size(), 5u);
  EXPECT_EQ(Ok("queryCursorNext", Next(db_, cursor, true)), Value());
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", db_}}), Value());
}

}  // namespace
}  // namespace rumo::database::test_kit
