// "options" with the keys of newer clients, and "debug".
#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::database::test_kit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks how logLevel and debugMode steer the stderr diagnostics, and what "debug" reports about
// open databases. Level 1 shows statements, level 2 adds transaction messages, and level 0
// silences both. The setting lasts from call to call, so the cases build on each other and their
// order matters: the unknown key expects both kinds of line only because the case before it set
// level 2.
TEST_F(SqfliteTest, LogLevelTurnsOnTheStatementDiagnostics) {
  int32_t id = Open(DbPath("log.db"));
  struct Case {
    ValueMap options;
    bool statements;
    bool verbose;
  } cases[] = {
      {ValueMap{{"logLevel", 1}}, true, false},
      {ValueMap{{"logLevel", 0}}, false, false},
      {ValueMap{{"logLevel", 2}, {"PARAM_QUERY_AS_MAP_LIST", false}}, true, true},
      // Keys this side does not know change nothing and are no error.
      {ValueMap{{"someFutureKey", ValueList{1, 2}}}, true, true},
      {ValueMap{{"logLevel", int64_t{0}}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DebugString(Value(c.options)));
    EXPECT_EQ(Ok("options", c.options), Value());
    rumo::test_kit::StderrCapture stderr_capture;
    // BEGIN with inTransaction true and a null transactionId makes the reply carry a new
    // transaction id. COMMIT must hand that id back, and the verbose line names it.
    ValueMap begin = Statement(id, "BEGIN");
    begin.Set("inTransaction", true);
    begin.Set("transactionId", Value());
    int32_t tx = Ok("execute", begin).AsMap().Find("transactionId")->AsInt32();
    ValueMap commit = Statement(id, "COMMIT");
    commit.Set("inTransaction", false);
    commit.Set("transactionId", tx);
    Ok("execute", commit);
    std::string log = stderr_capture.Take();
    EXPECT_EQ(log.find("sql= BEGIN args= []\n") != std::string::npos, c.statements) << log;
    EXPECT_EQ(log.find("[SQFLITE] transaction " + std::to_string(tx) + " began\n") != std::string::npos, c.verbose)
        << log;
  }
  // "debugMode" stays a switch of its own.
  Ok("debugMode", true);
  // The last case left the level at 0, so the line expected here can come only from debugMode.
  rumo::test_kit::StderrCapture stderr_capture;
  Exec(id, "SELECT 1");
  EXPECT_THAT(stderr_capture.Take(), HasSubstr("sql= SELECT 1 args= []\n"));
  Reply wrong = Call("options", ValueMap{{"logLevel", "loud"}});
  EXPECT_TRUE(wrong.is_error());
}

TEST_F(SqfliteTest, DebugGetListsTheOpenDatabases) {
  // With nothing open and no level set, the report has an empty database map and no logLevel entry
  // at all.
  EXPECT_EQ(Ok("debug", ValueMap{{"cmd", "get"}}), Value(ValueMap{{"databases", ValueMap{}}}));
  int32_t a = Open(DbPath("a.db"), "", true);
  // Asks for singleInstance but is listed with false below, because memory databases are not
  // shared.
  int32_t b = Open(":memory:", "", true);
  int32_t c = Open(DbPath("c.db"));
  // A closed database must drop out of the report, so only the first two are listed, keyed by
  // their ids as text.
  Ok("closeDatabase", ValueMap{{"id", c}});
  Ok("options", ValueMap{{"logLevel", 2}});
  EXPECT_EQ(Ok("debug", ValueMap{{"cmd", "get"}}),
            Value(ValueMap{{"databases", ValueMap{{std::to_string(a), ValueMap{{"path", DbPath("a.db")},
                                                                               {"singleInstance", true}}},
                                                  {std::to_string(b), ValueMap{{"path", ":memory:"},
                                                                               {"singleInstance", false}}}}},
                           {"logLevel", 2}}));
  // Other commands have nothing to report.
  EXPECT_EQ(Ok("debug", ValueMap{{"cmd", "set"}}), Value());
  Reply not_map = Call("debug", "get");
  EXPECT_EQ(not_map.code, "error");
  EXPECT_EQ(not_map.message, "invalid arguments");
}

}  // namespace
}  // namespace rumo::database::test_kit
