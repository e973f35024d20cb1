// The key material handed to new connections: the passphrase until the file
// has a salt, then the raw key derived once, which opens the same file.
#include "plugins/database/key_cache.h"

#include <sqlite3.h>

#include "plugins/database/connection.h"
#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

std::string Count(const Connection& conn) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(conn.db(), "SELECT count(*) FROM t", -1, &stmt, nullptr) != SQLITE_OK) {
    return conn.LastError();
  }
  if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return out;
}

TEST(KeyCacheTest, DerivesOncePerSaltAndOpensTheSameFile) {
  TempDir dir;
  std::string path = dir / "k.db";
  KeyCache keys("correct horse");
  EXPECT_EQ(keys.KeyFor(path), "correct horse");  // no file yet: SQLCipher makes the salt
  {
    auto conn = Connection::Open(path, keys.KeyFor(path));
    ASSERT_TRUE(conn.ok()) << conn.error().message();
    ASSERT_EQ(sqlite3_exec((*conn)->db(), "CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  std::string raw = keys.KeyFor(path);
  ASSERT_EQ(raw.size(), 99u);
  EXPECT_EQ(raw.substr(0, 2), "x'");
  EXPECT_EQ(keys.KeyFor(path), raw);
  auto conn = Connection::Open(path, raw);
  ASSERT_TRUE(conn.ok()) << conn.error().message();
  EXPECT_EQ(Count(**conn), "1");

  // A wrong passphrase derives a wrong key, and the file says so.
  KeyCache wrong("wrong horse");
  auto refused = Connection::Open(path, wrong.KeyFor(path));
  if (refused.ok()) {
    EXPECT_EQ(Count(**refused), "file is not a database");
  } else {
    EXPECT_EQ(refused.error().message(), "file is not a database (code 26)");
  }

  // A new file under the same path has a new salt, hence a new key.
  conn = Error("closed");
  std::filesystem::remove(path);
  {
    auto fresh = Connection::Open(path, keys.KeyFor(path));
    ASSERT_TRUE(fresh.ok());
    ASSERT_EQ(sqlite3_exec((*fresh)->db(), "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  std::string raw2 = keys.KeyFor(path);
  EXPECT_NE(raw2, raw);
  auto reopened = Connection::Open(path, raw2);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(Count(**reopened), "0");
}

TEST(KeyCacheTest, PassesSomeKeysThrough) {
  TempDir dir;
  EXPECT_EQ(KeyCache("").KeyFor(dir / "a.db"), "");
  EXPECT_EQ(KeyCache("pw").KeyFor(":memory:"), "pw");
  EXPECT_EQ(KeyCache("pw").KeyFor("file:" + dir / "a.db"), "pw");
  std::string raw = "x'" + std::string(64, 'a') + "'";
  EXPECT_EQ(KeyCache(raw).KeyFor(dir / "a.db"), raw);
}

}  // namespace
}  // namespace rumo::database::test_kit
