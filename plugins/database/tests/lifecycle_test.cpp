// Opening, closing, deleting and probing databases; the plugin's start-up.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "plugins/database/file_paths.h"
#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::database::test_kit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the plugin through its method channel and pins down what a caller sees: start-up with and
// without an identity, handles opened, reused, closed and deleted, and the reply code and text of
// calls that fail. Handle ids tie the steps together: an open answers with one, later statements
// and closes name it, and a failed open must not use one up, so tests compare with literal ids
// counted from 1. Output checks need their stdout or stderr capture to be made before the call
// they watch.
Value OpenReply(int32_t id, bool recovered) { return ValueMap{{"id", id}, {"recovered", recovered}}; }

TEST(SqflitePluginInit, RefusesAMissingIdentity) {
  struct Case {
    const char* vendor;
    const char* application;
    const char* text;
  } cases[] = {
      {"", "rumo1", "SqflitePlugin.VendorName must be set"},
      {"q7", "", "SqflitePlugin.ApplicationName must be set"},
      {"", "", "SqflitePlugin.VendorName must be set"},
  };
  // Each case gets a plugin and harness of its own, so one refused start cannot affect the next.
  // The last case leaves both names empty and expects the vendor text, which fixes the order of
  // the two checks.
  for (const Case& c : cases) {
    SqflitePlugin plugin(c.vendor, c.application);
    ChannelHarness harness;
    Status init = harness.Init(plugin);
    ASSERT_FALSE(init.ok());
    EXPECT_EQ(init.error().message(), c.text);
    // Nothing was registered: the channel is not open.
    EXPECT_TRUE(harness.Call(kChannel, "getDatabasesPath").is_empty());
  }
}

TEST_F(SqfliteTest, DatabasesPathAndPlatformVersion) {
  std::string expected = home().path() + "/Library/Application Support/q7/rumo1";
  EXPECT_EQ(Ok("getDatabasesPath"), Value(expected));
  // Reported before any open, and not created by asking.
  EXPECT_FALSE(std::filesystem::exists(expected));
#if defined(__linux__) && defined(__x86_64__)
  // The argument has no effect on the answer. The text names the system and processor, so the
  // check is built only where "linux amd64" is right.
  EXPECT_EQ(Ok("getPlatformVersion", "ignored"), Value("linux amd64"));
#endif
}

TEST_F(SqfliteTest, EmptyHomeFallsBackToTheUserDatabase) {
  ::setenv("HOME", "", 1);
  // A second plugin is started once HOME is empty, so that it has only the user database to go by.
  SqflitePlugin plugin("q7", "rumo1");
  ChannelHarness harness;
  ASSERT_TRUE(harness.Init(plugin).ok());
  // getpwuid gives null when the user id has no entry, as can happen in a container, so the test
  // stops there instead of reading pw_dir through it.
  passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  std::string expected = std::string(entry->pw_dir) + "/Library/Application Support/q7/rumo1";
  // The expected path is joined by hand, and a home of "/" would give "//Library/...", so it goes
  // through CleanPath before the comparison.
  EXPECT_EQ(harness.Call(kChannel, "getDatabasesPath").value, Value(CleanPath(expected)));
}

TEST_F(SqfliteTest, IdsStartAtOneAndAreNeverReused) {
  std::string path = DbPath("ids.db");
  // The file is the same in the first two opens, yet the ids are 1 and then 2: closing frees the
  // handle but not its number. Without singleInstance, recovered stays false.
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", path}}), OpenReply(1, false));
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", 1}}), Value());
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", path}}), OpenReply(2, false));
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", DbPath("other.db")}}), OpenReply(3, false));
  // The closed id stays invalid.
  Reply reply = Call("query", Statement(1, "SELECT 1"));
  EXPECT_EQ(reply.code, "sqlite_error");
  EXPECT_EQ(reply.message, "invalid database");
}

TEST_F(SqfliteTest, SingleInstanceReusesTheOpenPath) {
  std::string path = DbPath("single.db");
  EXPECT_EQ(Open(path, "secret", true), 1);
  // Recovered with the same password (other passwords: single_instance_test).
  ValueMap again{{"path", path}, {"singleInstance", true}, {"password", "secret"}};
  EXPECT_EQ(Ok("openDatabase", again), OpenReply(1, true));
  // Without single-instance mode: a second handle on the same file.
  EXPECT_EQ(Open(path, "secret"), 2);
  // The table made through handle 1 takes a row through handle 2, and handle 1 reads the 7 back:
  // separate handles, one file, so both must use the same password.
  Exec(1, "CREATE TABLE t(x)");
  Exec(2, "INSERT INTO t VALUES (7)");
  EXPECT_EQ(Rows(1, "SELECT x FROM t"), (ValueList{ValueList{int64_t{7}}}));
}

TEST_F(SqfliteTest, MemoryDatabasesAreNeverReused) {
  // Counts only the direct entries of the home directory. The same count at the end shows that no
  // file called ":memory:" was made there.
  auto before = std::distance(std::filesystem::directory_iterator(home().path()), {});
  EXPECT_EQ(Open(":memory:", "", true), 1);
  EXPECT_EQ(Open(":memory:", "", true), 2);
  // The table exists in database 1 only. Database 2 answers "no such table" although both were
  // opened with the same path and singleInstance, so they share nothing.
  Exec(1, "CREATE TABLE t(x)");
  Reply reply = Call("query", Statement(2, "SELECT * FROM t"));
  EXPECT_EQ(reply.code, "sqlite_error");
  EXPECT_EQ(reply.message, "no such table: t (code 1)");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home().path()), {}), before);
  // Deleting a memory database succeeds with nothing to remove, whereas a file path that does not
  // exist is an error (see DeleteDatabase).
  EXPECT_EQ(Ok("deleteDatabase", ":memory:"), Value());
}

TEST_F(SqfliteTest, WrongOrEmptyPasswordUsesUpNoId) {
  std::string path = DbPath("secret.db");
  EXPECT_EQ(Open(path, "right horse"), 1);
  // Puts encrypted content into the file. A wrong key shows only when existing pages fail to
  // decrypt, so an empty file would not do for this test.
  Exec(1, "CREATE TABLE t(x)");
  Ok("closeDatabase", ValueMap{{"id", 1}});

  // A wrong, a missing and an empty password all end alike. SQLite's code 26 means "not a
  // database", because a page decrypted with the wrong key cannot be told from a foreign file.
  for (ValueMap args : {ValueMap{{"path", path}, {"password", "wrong horse"}}, ValueMap{{"path", path}},
                        ValueMap{{"path", path}, {"password", ""}}}) {
    rumo::test_kit::StdoutCapture stdout_capture;
    Reply reply = Call("openDatabase", args);
    std::string out = stdout_capture.Take();
    EXPECT_EQ(reply.code, "sqlite_error");
    EXPECT_EQ(reply.message, "file is not a database (code 26)");
    EXPECT_THAT(out, HasSubstr("error map map[error:map[code:sqlite_error data:data message:file is not a database "
                               "(code 26)]]"));
  }
  // The first open took id 1 and the three refused ones took none, so this one gets 2.
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", path}, {"password", "right horse"}}), OpenReply(2, false));
}

TEST_F(SqfliteTest, DeleteDatabase) {
  std::string path = DbPath("gone.db");
  Reply missing = Call("deleteDatabase", path);
  EXPECT_EQ(missing.code, "sqlite_error");
  EXPECT_EQ(missing.message, "remove " + path + ": No such file or directory");

  // The map form today's Flutter side sends, and the plain path: each
  // closes and forgets the handles on the file, then removes it and its
  // companions.
  for (const Value& args : {Value(ValueMap{{"path", path}}), Value(path)}) {
    int32_t id = Open(path, "", true);
    Exec(id, "CREATE TABLE t(x)");
    // SQLite removes its own rollback journal when a transaction ends, so an empty one is put
    // there by hand to give the delete a companion file to remove.
    std::ofstream(path + "-journal") << "";
    EXPECT_EQ(Ok("deleteDatabase", args), Value());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    Reply gone = Call("query", Statement(id, "SELECT 1"));
    EXPECT_EQ(gone.message, "invalid database");
    // A forgotten handle must not be recovered: this single-instance open gets a new id, and the
    // open on the next line then shares that handle. The first pass thus uses ids 1 and 2, the
    // second 3 and 4.
    EXPECT_NE(Open(path, "", true), id);
    Exec(Open(path, "", true), "CREATE TABLE t(x)");
    EXPECT_EQ(Ok("deleteDatabase", args), Value());
  }
  // A map without a path names nothing.
  EXPECT_EQ(Ok("deleteDatabase", ValueMap{{"name", path}}), Value());
}

TEST_F(SqfliteTest, LookupFailuresAndTheirReplyKinds) {
  int32_t id = Open(DbPath("lookup.db"));
  ASSERT_EQ(id, 1);
  // Arguments that are no map, a missing id, an id of the wrong type and an unknown id are told
  // apart by text. An int64 1 is refused even though database 1 is open, because the id must
  // arrive as a 32-bit integer.
  struct Case {
    Value args;
    const char* text;
  } cases[] = {
      {Value("1"), "db not found"},
      {ValueMap{{"sql", "SELECT 1"}}, "invalid database"},
      {ValueMap{{"id", "1"}, {"sql", "SELECT 1"}}, "Invaid db id"},
      {ValueMap{{"id", int64_t{1}}, {"sql", "SELECT 1"}}, "Invaid db id"},
      {ValueMap{{"id", 99}, {"sql", "SELECT 1"}}, "invalid database"},
  };
  // The texts are the same for all six methods, but the reply kind is not: four answer
  // "sqlite_error" and print the error map to stdout, while update and closeDatabase answer
  // "error" and print no such map.
  struct Method {
    const char* name;
    const char* code;
  } methods[] = {{"execute", "sqlite_error"}, {"insert", "sqlite_error"}, {"query", "sqlite_error"},
                 {"batch", "sqlite_error"},   {"update", "error"},         {"closeDatabase", "error"}};
  for (const Method& method : methods) {
    for (const Case& c : cases) {
      // Made anew for each of the 30 combinations, so the text taken belongs to this one call.
      rumo::test_kit::StdoutCapture stdout_capture;
      Reply reply = Call(method.name, c.args);
      std::string out = stdout_capture.Take();
      SCOPED_TRACE(std::string(method.name) + " " + DebugString(c.args));
      EXPECT_EQ(reply.code, method.code);
      EXPECT_EQ(reply.message, c.text);
      if (std::string(method.code) == "sqlite_error") {
        EXPECT_THAT(out, HasSubstr(std::string("error map map[error:map[code:sqlite_error data:data message:") +
                                   c.text + "]]"));
      } else {
        EXPECT_THAT(out, Not(HasSubstr("error map")));
      }
    }
  }
  // None of that closed the database.
  EXPECT_EQ(Rows(id, "SELECT 1"), (ValueList{ValueList{int64_t{1}}}));
}

TEST_F(SqfliteTest, CloseTwice) {
  int32_t id = Open(DbPath("close.db"));
  EXPECT_EQ(Ok("closeDatabase", ValueMap{{"id", id}}), Value());
  // The first close forgot the id, so a repeated close is reported as an error and not passed
  // over.
  Reply again = Call("closeDatabase", ValueMap{{"id", id}});
  EXPECT_EQ(again.code, "error");
  EXPECT_EQ(again.message, "invalid database");
}

TEST_F(SqfliteTest, OptionsAndDebugMode) {
  Reply not_map = Call("options", true);
  EXPECT_EQ(not_map.code, "error");
  EXPECT_EQ(not_map.message, "invalid param for option call");
  EXPECT_EQ(Ok("options", ValueMap{{"PARAM_QUERY_AS_MAP_LIST", true}}), Value());
  EXPECT_TRUE(Call("options", ValueMap{{"PARAM_QUERY_AS_MAP_LIST", "yes"}}).is_error());

  Reply bad = Call("debugMode", "on");
  EXPECT_EQ(bad.code, "sqlite_error");
  EXPECT_EQ(bad.message, "Invalid argument type");

  int32_t id = Open(DbPath("debug.db"));
  // Statements must leave no "sql=" line before debugMode is switched on, nor after it is switched
  // off again; a capture on each side of the switch checks both.
  rumo::test_kit::StderrCapture before_debug;
  Exec(id, "SELECT 1");
  EXPECT_THAT(before_debug.Take(), Not(HasSubstr("sql=")));
  EXPECT_EQ(Ok("debugMode", true), Value());
  rumo::test_kit::StderrCapture in_debug;
  Exec(id, "CREATE TABLE t(a, b)");
  Ok("insert", Statement(id, "INSERT INTO t VALUES (?, ?)", {"x", 2}));
  // Without "sql" the call is still logged. The empty statement stands between its two separating
  // spaces, hence the double space in "sql=  args= []" below.
  Call("query", ValueMap{{"id", id}});
  std::string log = in_debug.Take();
  EXPECT_THAT(log, HasSubstr("sql= CREATE TABLE t(a, b) args= []\n"));
  EXPECT_THAT(log, HasSubstr("result=database.ExecResult{LastInsertId:0, RowsAffected:0} err=<nil>\n"));
  EXPECT_THAT(log, HasSubstr("sql= INSERT INTO t VALUES (?, ?) args= [x 2]\n"));
  EXPECT_THAT(log, HasSubstr("sql=  args= []\n"));
  Ok("debugMode", false);
  rumo::test_kit::StderrCapture after_debug;
  Exec(id, "SELECT 1");
  EXPECT_THAT(after_debug.Take(), Not(HasSubstr("sql=")));
}

TEST_F(SqfliteTest, OpenArgumentFailures) {
  Reply not_map = Call("openDatabase", "x.db");
  EXPECT_EQ(not_map.code, "error");
  EXPECT_EQ(not_map.message, "invalid arguments");

  // A missing path and an empty one are the same failure, told both in the reply and on stderr.
  for (ValueMap args : {ValueMap{}, ValueMap{{"path", ""}}}) {
    rumo::test_kit::StderrCapture stderr_capture;
    Reply reply = Call("openDatabase", args);
    EXPECT_THAT(stderr_capture.Take(), HasSubstr("[SQFLITE] invalid dbpath\n"));
    EXPECT_EQ(reply.code, "error");
    EXPECT_EQ(reply.message, "invalid dbpath");
  }
  // Values of the wrong kind end the call as a fault.
  for (ValueMap args : {ValueMap{{"path", 5}}, ValueMap{{"path", DbPath("k.db")}, {"readOnly", Value()}},
                        ValueMap{{"path", DbPath("k.db")}, {"singleInstance", "yes"}},
                        ValueMap{{"path", DbPath("k.db")}, {"password", 1}}}) {
    // Only the code is compared. A null readOnly counts as a wrong kind too: the key is present,
    // so it is not treated as left out.
    Reply reply = Call("openDatabase", args);
    EXPECT_EQ(reply.code, "error") << DebugString(args);
  }
  // None of these used up an id.
  EXPECT_EQ(Open(DbPath("k.db")), 1);
}

TEST_F(SqfliteTest, ReadOnlyIsNotedAndTheDatabaseStaysWritable) {
  std::string path = DbPath("deep/er/ro.db");
  rumo::test_kit::StderrCapture stderr_capture;
  Value reply = Ok("openDatabase", ValueMap{{"path", path}, {"readOnly", true}});
  std::string log = stderr_capture.Take();
  EXPECT_THAT(log, HasSubstr("dbpath= " + path + "\n"));
  EXPECT_THAT(log, HasSubstr("[SQFLITE] readonly not supported\n"));
  // The id comes from the reply itself, since this open goes through the raw call to pass
  // readOnly.
  int32_t id = reply.AsMap().Find("id")->AsInt32();
  Exec(id, "CREATE TABLE t(x)");
  // The reply is the row id of the first row, 1, as a 64-bit integer. That the insert works at all
  // shows that readOnly did not restrict the handle.
  EXPECT_EQ(Ok("insert", Statement(id, "INSERT INTO t VALUES (1)")), Value(int64_t{1}));
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(SqfliteTest, ParentThatCannotBeCreated) {
  // A plain file where a directory is needed makes mkdir fail. That failure is only logged; the
  // reply carries SQLite's own error 14 for the file it could not open.
  std::ofstream(home() / "blocker") << "a file, not a directory";
  std::string path = home() / "blocker/sub/x.db";
  rumo::test_kit::StderrCapture stderr_capture;
  Reply reply = Call("openDatabase", ValueMap{{"path", path}});
  EXPECT_THAT(stderr_capture.Take(), HasSubstr("[SQFLITE] mkdir " + home() / "blocker" + ": Not a directory\n"));
  EXPECT_EQ(reply.code, "sqlite_error");
  EXPECT_EQ(reply.message, "unable to open database file (code 14)");
  EXPECT_EQ(Open(DbPath("next.db")), 1);
}

TEST_F(SqfliteTest, WriteProtectedFileFailsToOpen) {
  // Root may write to a file of mode 0444, so the open below would not fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file modes";
  std::string path = DbPath("locked.db");
  int32_t id = Open(path);
  Exec(id, "CREATE TABLE t(x)");
  Ok("closeDatabase", ValueMap{{"id", id}});
  ::chmod(path.c_str(), 0444);
  // The mode still allows reading, so the failure is code 8, a refused write, and not code 14 as
  // for a file that cannot be opened.
  Reply reply = Call("openDatabase", ValueMap{{"path", path}});
  EXPECT_EQ(reply.code, "sqlite_error");
  EXPECT_EQ(reply.message, "attempt to write a readonly database (code 8)");
  // With readOnly the same file opens, so the flag does matter here. The id is the next one, since
  // the failed open took none.
  EXPECT_EQ(Ok("openDatabase", ValueMap{{"path", path}, {"readOnly", true}}), OpenReply(id + 1, false));
}

// Mended: the Flutter side decides from this whether to create or copy a
// database, so it must see the file system.
TEST_F(SqfliteTest, DatabaseExistsLooksAtTheFile) {
  std::string path = DbPath("exists.db");
  EXPECT_EQ(Ok("databaseExists", ValueMap{{"path", path}}), Value(false));
  int32_t id = Open(path);
  EXPECT_EQ(Ok("databaseExists", ValueMap{{"path", path}}), Value(true));
  Ok("closeDatabase", ValueMap{{"id", id}});
  // Still true after the close: the answer follows the file and not the open handles.
  EXPECT_EQ(Ok("databaseExists", ValueMap{{"path", path}}), Value(true));
  Ok("deleteDatabase", path);
  EXPECT_EQ(Ok("databaseExists", ValueMap{{"path", path}}), Value(false));
  Open(":memory:");
  EXPECT_EQ(Ok("databaseExists", ValueMap{{"path", ":memory:"}}), Value(false));
  // A bare path and a call without arguments are answered with false, not with an error.
  EXPECT_EQ(Ok("databaseExists", path), Value(false));
  EXPECT_EQ(Ok("databaseExists"), Value(false));
}

// On a Flutter method channel an empty reply means "not implemented", which is neither a success
// nor an error.
TEST_F(SqfliteTest, UnknownMethodGetsTheEmptyReply) { EXPECT_TRUE(Call("getVersionInfo").is_empty()); }

}  // namespace
}  // namespace rumo::database::test_kit
