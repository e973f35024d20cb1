// "execute", "insert", "update", "query" and "batch": binding, cells,
// results and which failure gets which reply.
#include <sqlite3.h>

#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::database::test_kit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sends SQL requests through the channel and compares the replies, down to the kind of each value,
// the error code and the exact message. Each test works in its own database, opened with a key in
// SetUp, and reaches it through id_. Two failure codes matter throughout: "sqlite_error" and the
// plain "error", and which one comes back depends on the method as well as on the failure. Batch
// tests build their operations with Operation and Batch, and some also capture stdout, because a
// failed operation prints a line even where the reply does not carry the failure.
ValueList Row(std::initializer_list<Value> cells) { return ValueList(cells); }
Value I(int64_t v) { return Value(v); }

class StatementTest : public SqfliteTest {
 protected:
  void SetUp() override {
    // The base fixture has to come first: Open needs its harness and its temporary home.
    SqfliteTest::SetUp();
    id_ = Open(DbPath("statements.db"), "pass");
  }
  int64_t Count(const std::string& table) {
    ValueList rows = Rows(id_, "SELECT count(*) FROM " + table);
    // -1 cannot be mistaken for the count of an empty table when the query gave no rows.
    return rows.empty() ? -1 : rows[0].AsList()[0].AsInt64();
  }
  // `extra` holds switches for the whole batch, such as "noResult" and "continueOnError", which
  // sit beside "operations" and not inside an operation.
  Value Batch(ValueList operations, ValueMap extra = {}) {
    ValueMap args{{"id", id_}, {"operations", std::move(operations)}};
    for (const auto& [k, v] : extra) args.Set(k, v);
    return Value(std::move(args));
  }
  int32_t id_ = 0;
};

// With no row to look at, the column names have to come from the statement itself.
TEST_F(StatementTest, EmptyTableKeepsItsColumns) {
  Exec(id_, "CREATE TABLE t(a INTEGER, b TEXT)");
  EXPECT_EQ(Ok("query", Statement(id_, "SELECT * FROM t")),
            Value(ValueMap{{"columns", ValueList{"a", "b"}}, {"rows", ValueList{}}}));
}

// Enough rows under random keys that interior b-tree pages split and merge:
// the sanitizer build must run SQLite's page balancer to the end.
TEST_F(StatementTest, ATableGrowsAndShrinksThroughManyPageSplits) {
  Exec(id_, "CREATE TABLE big(k TEXT PRIMARY KEY, v BLOB)");
  // Keys are 24 random hex digits, so inserts land all over the key's index. The blobs run from
  // 200 to 599 bytes, which keeps the pages unevenly filled.
  Exec(id_,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
       "INSERT INTO big SELECT hex(randomblob(12)), randomblob(200 + abs(random() % 400)) FROM n");
  EXPECT_EQ(Count("big"), 20000);
  // The first hex digit is random, so this removes about half the rows: one end of the key index,
  // but rows scattered throughout the table.
  Exec(id_, "DELETE FROM big WHERE k < '8'");
  // SQLite answers with the single row "ok" when it finds no damage.
  EXPECT_EQ(Rows(id_, "PRAGMA integrity_check"), (ValueList{Value(ValueList{"ok"})}));
}

TEST_F(StatementTest, CellsFollowStorageClassAndDeclaredType) {
  // The declared type decides what becomes a bool: BOOLEAN does in any letter case, while BOOL
  // does not and keeps its integers.
  Exec(id_, "CREATE TABLE t(flag BOOLEAN, flag2 Boolean, bl BOOL, n INTEGER, r REAL, s TEXT, b BLOB, x)");
  Exec(id_, "INSERT INTO t VALUES (1, 2, 1, 5, 1.5, 'é', x'00ff41', NULL)");
  // In a boolean column only values above zero read as true, so -1 gives false while the 2 in the
  // first row gives true. -9007199254740993 is -(2^53 + 1), which a double cannot hold, so a
  // detour through floating point would change it.
  Exec(id_, "INSERT INTO t VALUES (0, -1, 2, -9007199254740993, -0.25, '', x'', 3)");
  ValueList rows = Rows(id_, "SELECT * FROM t ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  // BLOBs are byte lists: the Flutter side reads strings only as UTF-8.
  EXPECT_EQ(rows[0], Value(Row({true, true, I(1), I(5), 1.5, "é", std::vector<uint8_t>{0x00, 0xff, 0x41}, Value()})));
  EXPECT_EQ(rows[1], Value(Row({false, false, I(2), I(-9007199254740993), -0.25, "", std::vector<uint8_t>{}, I(3)})));
}

TEST_F(StatementTest, EveryAcceptedKindBinds) {
  // A column without a declared type converts nothing, so typeof() shows the storage class each
  // argument was bound with.
  Exec(id_, "CREATE TABLE t(v)");
  ValueList values{Value(), true, false, 7, int64_t{1} << 40, 2.5, "", "text", std::vector<uint8_t>{},
                   std::vector<uint8_t>{1, 2}};
  // Booleans are bound as the integers 1 and 0. The empty string and the empty byte list must stay
  // text and blob and not turn into NULL, and 1 << 40 would be cut off by a 32-bit binding.
  for (const Value& v : values) Ok("insert", Statement(id_, "INSERT INTO t VALUES (?)", {v}));
  EXPECT_EQ(Rows(id_, "SELECT typeof(v), v FROM t ORDER BY rowid"),
            (ValueList{Row({"null", Value()}), Row({"integer", I(1)}), Row({"integer", I(0)}),
                       Row({"integer", I(7)}), Row({"integer", I(int64_t{1} << 40)}), Row({"real", 2.5}),
                       Row({"text", ""}), Row({"text", "text"}), Row({"blob", std::vector<uint8_t>{}}),
                       Row({"blob", std::vector<uint8_t>{1, 2}})}));
}

TEST_F(StatementTest, NamedParametersTakeTheirOrderOfFirstAppearance) {
  // SQLite numbers the names as it meets them: :b is 1, @a is 2, $c is 3, and the second :b is 1
  // again. Three arguments therefore fill four columns.
  EXPECT_EQ(Rows(id_, "SELECT :b, @a, $c, :b", {"first", "second", "third"}),
            (ValueList{Row({"first", "second", "third", "first"})}));
}

// Mended: these cells would otherwise become date-time values the channel
// cannot carry, and the whole reply would be lost.
TEST_F(StatementTest, DateColumnsKeepTheirStoredValues) {
  Exec(id_, "CREATE TABLE t(d DATE, dt DateTime, ts TIMESTAMP)");
  Exec(id_, "INSERT INTO t VALUES (1700000000, '2023-11-14 22:13:20', 1700000000123)");
  // These column types have numeric affinity, which leaves text alone when it does not look like a
  // number, so both strings are stored as text.
  Exec(id_, "INSERT INTO t VALUES ('2023-11-14', 0, 'not a date')");
  Reply reply = Call("query", Statement(id_, "SELECT * FROM t ORDER BY rowid"));
  ASSERT_TRUE(reply.is_success());
  EXPECT_EQ(reply.value.AsMap().Find("rows")->AsList(),
            (ValueList{Row({I(1700000000), "2023-11-14 22:13:20", I(1700000000123)}),
                       Row({"2023-11-14", I(0), "not a date"})}));
}

TEST_F(StatementTest, InsertAndUpdateResults) {
  Exec(id_, "CREATE TABLE t(k TEXT UNIQUE, v)");
  // "insert" replies with the new row id, "update" with the number of changed rows.
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT INTO t VALUES (?, ?)", {"a", 1})), Value(I(1)));
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT INTO t VALUES (?, ?)", {"b", 2})), Value(I(2)));
  // Nothing inserted: null, not the connection's previous row id.
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT OR IGNORE INTO t VALUES ('a', 3)")), Value());
  // A SELECT that yields no rows makes the INSERT succeed without inserting, which must look the
  // same as an ignored one.
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT INTO t SELECT k, v FROM t WHERE 0")), Value());
  EXPECT_EQ(Ok("update", Statement(id_, "UPDATE t SET v = v + 1")), Value(I(2)));
  EXPECT_EQ(Ok("update", Statement(id_, "DELETE FROM t WHERE k = ?", {"a"})), Value(I(1)));
  // With a trigger that inserts elsewhere, the statement's own insert still decides.
  Exec(id_, "CREATE TABLE log(x)");
  Exec(id_, "CREATE TRIGGER logged AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.k); END");
  // Row 'b' still holds id 2, so 'c' gets 3. The trigger's row in log gets id 1, so a reply of 1
  // here would be the trigger's id.
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT INTO t VALUES ('c', 3)")), Value(I(3)));
  EXPECT_EQ(Ok("insert", Statement(id_, "INSERT OR IGNORE INTO t VALUES ('c', 4)")), Value());
}

TEST_F(StatementTest, UniqueViolationByMethod) {
  Exec(id_, "CREATE TABLE t(k TEXT UNIQUE)");
  Exec(id_, "INSERT INTO t VALUES ('a')");
  // SQLite's message with its extended result code.
  const std::string message = "UNIQUE constraint failed: t.k (code 2067)";

  // Every method gives SQLite's failures the SQL error reply.
  rumo::test_kit::StdoutCapture insert_output;
  Reply insert = Call("insert", Statement(id_, "INSERT INTO t VALUES ('a')"));
  EXPECT_THAT(insert_output.Take(), HasSubstr("error map map[error:map[code:sqlite_error data:data message:" +
                                              message + "]]\n"));
  EXPECT_EQ(insert.code, "sqlite_error");
  EXPECT_EQ(insert.message, message);

  // The method does not restrict the SQL: an INSERT runs under "update" too, and only the form of
  // the reply differs.
  Reply update = Call("update", Statement(id_, "INSERT INTO t VALUES ('a')"));
  EXPECT_EQ(update.code, "sqlite_error");
  EXPECT_EQ(update.message, message);

  // What the host itself finds wrong with the arguments stays a plain error.
  for (const char* method : {"insert", "update"}) {
    // A list cannot be bound, so the request is refused before SQLite runs the statement and the
    // UNIQUE rule does not come into play.
    Reply reply = Call(method, Statement(id_, "INSERT INTO t VALUES (?)", {ValueList{}}));
    EXPECT_EQ(reply.code, "error") << method;
    EXPECT_EQ(reply.message, "argument 1: kind list is not supported") << method;
  }

  for (const char* method : {"execute", "query"}) {
    Reply reply = Call(method, Statement(id_, "INSERT INTO t VALUES ('a')"));
    EXPECT_EQ(reply.code, "sqlite_error") << method;
    EXPECT_EQ(reply.message, message) << method;
  }

  ValueList ops{Operation("insert", "INSERT INTO t VALUES ('a')")};
  rumo::test_kit::StdoutCapture batch_output;
  // Without "continueOnError" the failed operation's error becomes the reply of the whole batch.
  Reply batch = Call("batch", Batch(ops));
  EXPECT_THAT(batch_output.Take(), HasSubstr("error map map[error:map[code:sqlite_error data:data message:" +
                                             message + "]]\n"));
  EXPECT_EQ(batch.code, "sqlite_error");
  EXPECT_EQ(batch.message, message);

  rumo::test_kit::StdoutCapture continued_output;
  // The batch now succeeds and the failure is an entry in its list, yet the same line is still
  // printed.
  Value entries = Ok("batch", Batch(ops, {{"continueOnError", true}}));
  EXPECT_THAT(continued_output.Take(), HasSubstr("error map map[error:map[code:sqlite_error data:data message:" +
                                                 message + "]]\n"));
  EXPECT_EQ(entries, Value(ValueList{ErrorEntry(message)}));
}

TEST_F(StatementTest, ArgumentsAreConsumedStatementByStatement) {
  Exec(id_, "CREATE TABLE a(x); CREATE TABLE b(x, y)");
  const std::string sql = "INSERT INTO a VALUES (?); INSERT INTO b VALUES (?, ?)";
  // The first statement takes 1 and the second takes 2 and 3.
  Exec(id_, sql, {1, 2, 3});
  EXPECT_EQ(Rows(id_, "SELECT (SELECT x FROM a), x, y FROM b"), (ValueList{Row({I(1), I(2), I(3)})}));

  // The message counts what is left for the failing statement, not for the whole call: 4 goes to
  // table a, so b wants 2 and finds only the 5.
  Reply short_exec = Call("execute", Statement(id_, sql, {4, 5}));
  EXPECT_EQ(short_exec.code, "sqlite_error");
  EXPECT_EQ(short_exec.message, "not enough args to execute query: want 2 got 1");
  // Here the only argument is used up by the first statement, leaving 0 for the second. "insert"
  // reports the shortage as a plain "error", where "execute" gives the SQL error code.
  Reply short_insert = Call("insert", Statement(id_, sql, {6}));
  EXPECT_EQ(short_insert.code, "error");
  EXPECT_EQ(short_insert.message, "not enough args to execute query: want 2 got 0");
  // The first statement ran both times.
  EXPECT_EQ(Count("a"), 3);
  EXPECT_EQ(Count("b"), 1);
  // Left-over arguments are ignored.
  Exec(id_, "INSERT INTO a VALUES (?)", {7, 8, 9});
  EXPECT_EQ(Count("a"), 4);
}

TEST_F(StatementTest, UnsupportedArgumentKindsFailBeforeAnythingRuns) {
  Exec(id_, "CREATE TABLE a(x)");
  struct Case {
    Value bad;
    const char* text;
  } cases[] = {
      {ValueList{1}, "argument 2: kind list is not supported"},
      {ValueMap{{"k", 1}}, "argument 2: kind map is not supported"},
      {std::vector<int32_t>{1}, "argument 2: kind int32 list is not supported"},
      {BigInteger{"123456789012345678901234567890"}, "argument 2: kind big integer is not supported"},
  };
  for (const Case& c : cases) {
    // The bad value belongs to the second INSERT, but the first one must not run either. All
    // arguments are checked before the first statement starts, unlike a shortage, which shows only
    // when its statement's turn comes.
    Reply exec = Call("execute", Statement(id_, "INSERT INTO a VALUES (?); INSERT INTO a VALUES (?)", {1, c.bad}));
    EXPECT_EQ(exec.code, "sqlite_error");
    EXPECT_EQ(exec.message, c.text);
    // The statement has one parameter, so the bad value is left over; it is refused all the same.
    Reply insert = Call("insert", Statement(id_, "INSERT INTO a VALUES (?)", {1, c.bad}));
    EXPECT_EQ(insert.code, "error");
    EXPECT_EQ(insert.message, c.text);
  }
  // Zero rows after every case shows that the good first argument was not inserted either.
  EXPECT_EQ(Count("a"), 0);
}

// A batch's operations with one text share one prepared statement, whose
// arguments are checked as they are bound: the failures, and their order,
// are those of a statement prepared for the call.
TEST_F(StatementTest, RepeatedBatchTextChecksArgumentsAsTheFirstRun) {
  Exec(id_, "CREATE TABLE a(x, y)");
  const char* sql = "INSERT INTO a VALUES (?, ?)";
  struct Case {
    ValueList arguments;
    const char* text;
  } cases[] = {
      {{1, ValueList{}}, "argument 2: kind list is not supported"},
      {{ValueMap{}, 1}, "argument 1: kind map is not supported"},
      // Left-over arguments are checked too.
      {{1, 2, std::vector<int32_t>{1}}, "argument 3: kind int32 list is not supported"},
      // A kind that is not supported goes before too few arguments.
      {{ValueList{}}, "argument 1: kind list is not supported"},
      {{1}, "not enough args to execute query: want 2 got 1"},
  };
  for (const Case& c : cases) {
    // The first operation runs the text with good arguments, the second repeats it with the bad
    // ones, and the third shows that the shared statement still works after that failure.
    Value entries =
        Ok("batch", Batch({Operation("insert", sql, {1, 2}), Operation("insert", sql, c.arguments),
                           Operation("insert", sql, {3, 4})},
                          {{"continueOnError", true}}));
    // Each round adds two rows, and Count runs after the batch. In the second round it gives 4, so
    // the good inserts must have replied 3 and 4.
    EXPECT_EQ(entries, Value(ValueList{ValueMap{{"result", I(Count("a") - 1)}}, ErrorEntry(c.text),
                                       ValueMap{{"result", I(Count("a"))}}}))
        << c.text;
  }
  // Five cases with two good inserts each; none of the bad operations left a row.
  EXPECT_EQ(Count("a"), 10);
}

TEST_F(StatementTest, StatementRequestFailures) {
  for (const char* method : {"execute", "insert", "update", "query"}) {
    // A missing "sql" and an empty one have messages of their own, and both carry the SQL error
    // code under every method.
    Reply unset = Call(method, ValueMap{{"id", id_}});
    EXPECT_EQ(unset.code, "sqlite_error") << method;
    EXPECT_EQ(unset.message, "SQL is not set") << method;
    Reply empty = Call(method, Statement(id_, ""));
    EXPECT_EQ(empty.code, "sqlite_error") << method;
    EXPECT_EQ(empty.message, "SQL is empty") << method;
    // A value of the wrong kind is a fault in the request, so it gets the plain "error" even from
    // "execute" and "query".
    Reply wrong_kind = Call(method, ValueMap{{"id", id_}, {"sql", 1}});
    EXPECT_EQ(wrong_kind.code, "error") << method;
  }
  // "arguments" that is not a list means no arguments.
  EXPECT_EQ(Rows(id_, "SELECT 1"), (ValueList{Row({I(1)})}));
  EXPECT_EQ(Ok("query", ValueMap{{"id", id_}, {"sql", "SELECT 2"}, {"arguments", "x"}}).AsMap().Find("rows")->AsList(),
            (ValueList{Row({I(2)})}));
}

// Mended: every statement of a "query" runs, in order.
TEST_F(StatementTest, QueryRunsEveryStatementAndRepliesTheLast) {
  Exec(id_, "CREATE TABLE a(x)");
  // The arguments are shared out in order, 10 to the first INSERT and 20 to the second. The reply
  // holds the rows of the closing SELECT, which already sees both.
  EXPECT_EQ(Ok("query", Statement(id_, "INSERT INTO a VALUES (?); INSERT INTO a VALUES (?); SELECT x FROM a ORDER BY x",
                                  {10, 20})),
            Value(ValueMap{{"columns", ValueList{"x"}}, {"rows", ValueList{Row({I(10)}), Row({I(20)})}}}));
  EXPECT_EQ(Count("a"), 2);
  // The INSERT uses up the 1, so the SELECT wants one argument and finds none.
  Reply short_query = Call("query", Statement(id_, "INSERT INTO a VALUES (?); SELECT ?", {1}));
  EXPECT_EQ(short_query.code, "sqlite_error");
  EXPECT_EQ(short_query.message, "not enough args to execute query: want 1 got 0");
}

TEST_F(StatementTest, BatchResults) {
  Exec(id_, "CREATE TABLE t(k UNIQUE, v)");
  // An empty batch replies with an empty list, which differs from the null that "noResult" gives.
  EXPECT_EQ(Ok("batch", Batch({})), Value(ValueList{}));
  // Operations run in order on the same data: the update changes both rows, the delete removes
  // 'b', and the query then finds only 'a' with 1 * 10.
  Value entries = Ok("batch", Batch({Operation("insert", "INSERT INTO t VALUES (?, ?)", {"a", 1}),
                                     Operation("insert", "INSERT INTO t VALUES (?, ?)", {"b", 2}),
                                     Operation("update", "UPDATE t SET v = v * 10"),
                                     Operation("execute", "DELETE FROM t WHERE k = ?", {"b"}),
                                     Operation("query", "SELECT k, v FROM t")}));
  // Each successful operation gets a map with "result", even when the result is null, as for
  // "execute". That keeps the entries in step with the operations.
  auto result = [](Value v) { return Value(ValueMap{{"result", std::move(v)}}); };
  EXPECT_EQ(entries, Value(ValueList{result(I(1)), result(I(2)), result(I(2)), result(Value()),
                                     result(ValueMap{{"columns", ValueList{"k", "v"}},
                                                     {"rows", ValueList{Row({"a", I(10)})}}})}));
}

TEST_F(StatementTest, BatchStopsAtTheFirstFailureUnlessToldToGoOn) {
  Exec(id_, "CREATE TABLE t(k UNIQUE)");
  // The third operation repeats the key 1 and is the one that fails.
  ValueList ops{Operation("insert", "INSERT INTO t VALUES (1)"), Operation("insert", "INSERT INTO t VALUES (2)"),
                Operation("insert", "INSERT INTO t VALUES (1)"), Operation("insert", "INSERT INTO t VALUES (4)")};
  Reply stopped = Call("batch", Batch(ops));
  EXPECT_EQ(stopped.code, "sqlite_error");
  EXPECT_EQ(stopped.message, "UNIQUE constraint failed: t.k (code 2067)");
  // Rows written before the failure stay: a batch is not a transaction and undoes nothing.
  EXPECT_EQ(Rows(id_, "SELECT k FROM t ORDER BY k"), (ValueList{Row({I(1)}), Row({I(2)})}));

  Exec(id_, "DELETE FROM t");
  // Row ids start at 1 again because the table was emptied. The failed insert uses up no id, so
  // the fourth operation gets 3.
  EXPECT_EQ(Ok("batch", Batch(ops, {{"continueOnError", true}})),
            Value(ValueList{ValueMap{{"result", I(1)}}, ValueMap{{"result", I(2)}},
                            ErrorEntry("UNIQUE constraint failed: t.k (code 2067)"), ValueMap{{"result", I(3)}}}));

  Exec(id_, "DELETE FROM t");
  // "noResult" drops the entries, including the one for the failure, so the caller gets null
  // although one insert failed. Rows 1, 2 and 4 are in the table.
  EXPECT_EQ(Ok("batch", Batch(ops, {{"noResult", true}, {"continueOnError", true}})), Value());
  EXPECT_EQ(Count("t"), 3);
  Exec(id_, "DELETE FROM t");
  // "noResult" does not hide a failure that stops the batch: the error is still the reply, and
  // only the two earlier rows exist.
  EXPECT_EQ(Call("batch", Batch(ops, {{"noResult", true}})).code, "sqlite_error");
  EXPECT_EQ(Count("t"), 2);
}

TEST_F(StatementTest, BatchQueriesWhoseRowsNobodyWantsStillRunToTheirEnd) {
  // abs() of the smallest integer fails on the last row only.
  Exec(id_, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (-9223372036854775808); CREATE TABLE log(y)");
  // Ordering by rowid puts the failing value last. A query that stopped after its first row
  // because nobody wants the rest would miss the error.
  const Value two = Operation("query", "INSERT INTO log VALUES (1); SELECT abs(x) FROM t ORDER BY rowid");
  // The argument decides whether the failing row is reached: 2 leaves it out, 3 includes it.
  const char* one = "SELECT abs(x) FROM t WHERE rowid <= ? ORDER BY rowid";
  const std::string message = "integer overflow (code 1)";
  const std::string line = "error map map[error:map[code:sqlite_error data:data message:" + message + "]]\n";

  Reply stopped = Call("batch", Batch({two}, {{"noResult", true}}));
  EXPECT_EQ(stopped.code, "sqlite_error");
  EXPECT_EQ(stopped.message, message);
  // The INSERT ahead of the failing SELECT has taken effect and stays.
  EXPECT_EQ(Count("log"), 1);

  // The one-statement text runs first without the failing row, then on its
  // prepared statement with it.
  rumo::test_kit::StdoutCapture output;
  // With both switches set the reply is null, so the printed lines are the only sign of the
  // failures. Two are expected: one from `two` and one from the run with 3.
  EXPECT_EQ(Ok("batch", Batch({two, Operation("query", one, {2}), Operation("query", one, {3})},
                              {{"noResult", true}, {"continueOnError", true}})),
            Value());
  std::string out = output.Take();
  size_t lines = 0;
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << out;
  // One row comes from the stopped batch and one from this batch.
  EXPECT_EQ(Count("log"), 2);
}

TEST_F(StatementTest, BatchStopRulesThatContinueOnErrorDoesNotLift) {
  Exec(id_, "CREATE TABLE t(k)");
  // These operations are malformed, unlike ones that fail in SQLite, so going on is not an option.
  // An empty method name counts as an unknown one, not as a missing one. The last case has two
  // mistakes and shows that the missing SQL is reported before the unknown method.
  struct Case {
    Value operation;
    const char* text;
  } cases[] = {
      {Value(ValueMap{{"sql", "INSERT INTO t VALUES (9)"}}), "empty method"},
      {Value(ValueMap{{"method", 5}, {"sql", "INSERT INTO t VALUES (9)"}}), "invalid method"},
      {Value(Operation("drop", "INSERT INTO t VALUES (9)")), "Invalid batch param"},
      {Value(Operation("", "INSERT INTO t VALUES (9)")), "Invalid batch param"},
      {Value(ValueMap{{"method", "insert"}}), "SQL is not set"},
      {Value(Operation("insert", "")), "SQL is empty"},
      {Value(ValueMap{{"method", "drop"}}), "SQL is not set"},
  };
  for (const Case& c : cases) {
    Exec(id_, "DELETE FROM t");
    for (bool go_on : {false, true}) {
      // The malformed operation stands between two good ones: the first must have run, the last
      // must not.
      ValueList ops{Operation("insert", "INSERT INTO t VALUES (1)"), c.operation,
                    Operation("insert", "INSERT INTO t VALUES (3)")};
      Reply reply = Call("batch", Batch(ops, {{"continueOnError", go_on}}));
      SCOPED_TRACE(DebugString(c.operation));
      EXPECT_EQ(reply.code, "sqlite_error");
      EXPECT_EQ(reply.message, c.text);
    }
    // Both rounds, with and without "continueOnError", insert their 1 and stop. A 9 would mean the
    // malformed operation ran, a 3 that the batch went on.
    EXPECT_EQ(Rows(id_, "SELECT k FROM t"), (ValueList{Row({I(1)}), Row({I(1)})}));
  }
}

TEST_F(StatementTest, BatchArgumentFailures) {
  Reply missing = Call("batch", ValueMap{{"id", id_}});
  EXPECT_EQ(missing.code, "sqlite_error");
  EXPECT_EQ(missing.message, "invalid operation");
  // "operations" that is present but not a list gets a different message from one that is missing.
  Reply not_list = Call("batch", ValueMap{{"id", id_}, {"operations", "x"}});
  EXPECT_EQ(not_list.code, "sqlite_error");
  EXPECT_EQ(not_list.message, "invalid operation data format");
  // Wrong kinds end the call as a fault.
  EXPECT_EQ(Call("batch", Batch({"not a map"})).code, "error");
  // The switches must be real booleans: neither the integer 1 nor an explicit null is accepted,
  // and the empty list of operations does not excuse them.
  EXPECT_EQ(Call("batch", Batch({}, {{"noResult", 1}})).code, "error");
  EXPECT_EQ(Call("batch", Batch({}, {{"continueOnError", Value()}})).code, "error");
  // The request itself is well formed here; "x" is simply not SQL, so SQLite's own error comes
  // back.
  EXPECT_EQ(Call("batch", Batch({Operation("insert", "x")}, {})).code, "sqlite_error");
}

TEST_F(StatementTest, QueryOnALockedDatabaseFailsAfterTheBusyTimeout) {
  Exec(id_, "CREATE TABLE t(x)");
  Exec(id_, "INSERT INTO t VALUES (1)");
  sqlite3* other = nullptr;
  // The lock is taken on a raw SQLite connection of the test's own, since the plugin's connection
  // has to be the one kept waiting.
  ASSERT_EQ(sqlite3_open_v2(DbPath("statements.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The key must match the one from SetUp and be set before the first access, or this connection
  // could not read the file.
  ASSERT_EQ(sqlite3_key(other, "pass", 4), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto started = std::chrono::steady_clock::now();
  Reply reply = Call("query", Statement(id_, "SELECT x FROM t"));
  auto waited = std::chrono::steady_clock::now() - started;
  // The lock has to go before the last query below, which checks that the plugin's connection
  // works again after the timeout.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(reply.code, "sqlite_error");
  EXPECT_EQ(reply.message, "database is locked (code 5)");
  // An immediate failure would give the same code and message, so only the elapsed time shows that
  // the query waited for the lock.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_EQ(Rows(id_, "SELECT x FROM t"), (ValueList{Row({I(1)})}));
}

}  // namespace
}  // namespace rumo::database::test_kit
