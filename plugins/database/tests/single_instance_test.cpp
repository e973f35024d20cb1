// A single-instance open of a path that is open already hands the open
// database over only for the key it was opened with; any other key is
// refused as opening the file with that key is.
#include <optional>

#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::database::test_kit {
namespace {

using ::testing::HasSubstr;

constexpr const char* kCipherChannel = "com.davidmartos96.sqflite_sqlcipher";
constexpr const char* kNotADatabase = "file is not a database (code 26)";

ValueMap OpenArgs(const std::string& path, const std::optional<std::string>& password, bool single_instance) {
  ValueMap args{{"path", path}};
  if (single_instance) args.Set("singleInstance", true);
  if (password) args.Set("password", *password);
  return args;
}

struct ReopenCase {
  const char* name;
  std::optional<std::string> opened_with;  // nullopt: no "password" key
  std::optional<std::string> reopened_with;
  const char* reopen_channel;
  bool handed_over;
};

TEST_F(SqfliteTest, SingleInstanceReopenIsHeldToTheKey) {
  const ReopenCase cases[] = {
      {"same key", "secret", "secret", kChannel, true},
      {"same key, other channel", "secret", "secret", kCipherChannel, true},
      {"wrong key", "secret", "Secret", kChannel, false},
      {"wrong key, other channel", "secret", "wrong", kCipherChannel, false},
      {"the key and more", "secret", "secret ", kChannel, false},
      {"no key", "secret", std::nullopt, kChannel, false},
      {"no key, other channel", "secret", std::nullopt, kCipherChannel, false},
      {"empty key", "secret", "", kChannel, false},
      {"key on a plain database", std::nullopt, "secret", kChannel, false},
      {"key on a plain database, other channel", std::nullopt, "secret", kCipherChannel, false},
      {"plain, no key again", std::nullopt, std::nullopt, kCipherChannel, true},
      {"plain, empty key", "", std::nullopt, kChannel, true},
  };
  int32_t last_id = 0;
  for (const ReopenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = DbPath(std::string("reopen/") + c.name + ".db");
    Reply first = Call("openDatabase", OpenArgs(path, c.opened_with, true));
    ASSERT_TRUE(first.is_success()) << first.message;
    const int32_t id = first.value.AsMap().Find("id")->AsInt32();
    EXPECT_EQ(id, last_id + 1);
    last_id = id;
    Exec(id, "CREATE TABLE t(x)");
    Exec(id, "INSERT INTO t VALUES (1)");

    rumo::test_kit::StdoutCapture stdout_capture;
    Reply again = CallOn(c.reopen_channel, "openDatabase", OpenArgs(path, c.reopened_with, true));
    std::string out = stdout_capture.Take();
    if (c.handed_over) {
      EXPECT_TRUE(again.is_success()) << again.message;
      EXPECT_EQ(again.value, Value(ValueMap{{"id", id}, {"recovered", true}}));
    } else {
      // The reply and the line of a fresh open with that key.
      EXPECT_EQ(again.code, "sqlite_error");
      EXPECT_EQ(again.message, kNotADatabase);
      EXPECT_THAT(out, HasSubstr("error map map[error:map[code:sqlite_error data:data message:" +
                                 std::string(kNotADatabase) + "]]"));
      Reply fresh = CallOn(c.reopen_channel, "openDatabase", OpenArgs(path, c.reopened_with, false));
      EXPECT_EQ(fresh.code, again.code);
      EXPECT_EQ(fresh.message, again.message);
    }
    // The open database is untouched either way and no id was used up.
    EXPECT_EQ(Rows(id, "SELECT x FROM t"), (ValueList{ValueList{int64_t{1}}}));
    Ok("closeDatabase", ValueMap{{"id", id}});
  }
  EXPECT_EQ(Open(DbPath("after.db")), last_id + 1);
}

}  // namespace
}  // namespace rumo::database::test_kit
