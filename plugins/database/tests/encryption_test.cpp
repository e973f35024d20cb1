// Files written with a password are SQLCipher 4 files in its default format:
// an independent reader decrypts them with the passphrase alone, and plain
// SQLite cannot read them.
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

// A status of -1 means the reader was not started or did not exit normally. `out` holds standard
// output only.
struct ReaderRun {
  int status = -1;
  std::string out;
};

// Inside single quotes the shell treats nothing as special but the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: pa'ss becomes 'pa'\''ss'. The test
// passphrase relies on this.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ReaderRun Reader(std::initializer_list<std::string> args) {
  std::string command = "/usr/bin/python3 ";
  command += Quote(RUMO_DATABASE_TEST_DIR "/sqlcipher4_reader.py");
  for (const std::string& arg : args) {
    command += ' ';
    command += Quote(arg);
  }
  ReaderRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // Comes after the output is read to its end; a reader with more output than the pipe holds could
  // otherwise not finish normally.
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A file shorter than n gives a shorter string, and one that cannot be opened gives an empty one,
// because the result is cut to the bytes really read.
std::string FileHead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string head(n, '\0');
  in.read(head.data(), static_cast<std::streamsize>(n));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// A passphrase that would break SQL if it were ever spliced into a statement.
const std::string kPassphrase = "pa'ss\"; DROP TABLE t; -- é";

// The database is closed again before the test body runs, so outside readers see a finished file
// with no open connection.
class EncryptionTest : public SqfliteTest {
 protected:
  void SetUp() override {
    SqfliteTest::SetUp();
    path_ = DbPath("enc/secret.db");
    int32_t id = Open(path_, kPassphrase);
    Exec(id, "CREATE TABLE t(n INTEGER, s TEXT, b BLOB)");
    // Enough rows to span several pages.
    ValueList ops;
    // The blob's middle byte is the low byte of i, so row 65 holds 00 41 ff. The leading zero
    // would expose code that treats blobs as C strings.
    for (int i = 0; i < 300; ++i) {
      ops.push_back(Operation("insert", "INSERT INTO t VALUES (?, ?, ?)",
                              {i, "row " + std::to_string(i) + std::string(40, 'x'),
                               std::vector<uint8_t>{0, static_cast<uint8_t>(i), 0xff}}));
    }
    // One transaction, kept on its connection across the three calls.
    Exec(id, "BEGIN");
    Ok("batch", ValueMap{{"id", id}, {"operations", std::move(ops)}, {"noResult", true}});
    Exec(id, "COMMIT");
    Ok("closeDatabase", ValueMap{{"id", id}});
  }
  std::string path_;
};

TEST_F(EncryptionTest, AnIndependentReaderDecryptsTheFile) {
  // The sum of 0 to 299 is 299 * 300 / 2 = 44850. max(s) compares text: "row 9x..." beats "row
  // 99x..." because 'x' sorts after '9'.
  ReaderRun run = Reader({"decrypt", path_, kPassphrase, "SELECT count(*), sum(n), max(s) FROM t"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[[300, 44850, \"row 9" + std::string(40, 'x') + "\"]]\n");
  ReaderRun blob = Reader({"decrypt", path_, kPassphrase, "SELECT b FROM t WHERE n = 65"});
  EXPECT_EQ(blob.out, "[[{\"blob\": \"AEH/\"}]]\n");  // 00 41 ff
  // More than four pages, so the reader had to decrypt well past the first one.
  EXPECT_GT(std::filesystem::file_size(path_), 4u * 4096);
}

TEST_F(EncryptionTest, TheFileIsNotPlainSqlite) {
  std::string head = FileHead(path_, 16);
  // The explicit length keeps the header's closing zero byte, which a plain C string would lose.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  // The statuses 3 and 2 tell the two refusals apart, and an uncaught Python error, which exits
  // with 1, passes for neither.
  EXPECT_EQ(Reader({"plain", path_, "SELECT count(*) FROM t"}).status, 3);
  EXPECT_EQ(Reader({"decrypt", path_, "wrong", "SELECT 1"}).status, 2);
}

TEST_F(EncryptionTest, SqlcipherBuildUsesItsDefaults) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // The key must be set before the first statement. Neither opening nor keying reads the file, so
  // a wrong key would show only at the count below.
  ASSERT_EQ(sqlite3_key(db, kPassphrase.data(), static_cast<int>(kPassphrase.size())), SQLITE_OK);
  // Yields an empty string when the statement fails or has no row. The text is copied before
  // finalize, which frees SQLite's buffer.
  auto scalar = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return out;
  };
  EXPECT_EQ(scalar("SELECT count(*) FROM t"), "300");
  EXPECT_EQ(scalar("PRAGMA cipher_version"), "4.5.5 community");
  EXPECT_EQ(scalar("PRAGMA cipher_provider"), "openssl");
  EXPECT_EQ(scalar("PRAGMA cipher_page_size"), "4096");
  EXPECT_EQ(scalar("PRAGMA kdf_iter"), "256000");
  EXPECT_EQ(scalar("PRAGMA cipher_hmac_algorithm"), "HMAC_SHA512");
  EXPECT_EQ(scalar("PRAGMA cipher_kdf_algorithm"), "PBKDF2_HMAC_SHA512");
  // 1 means serialized mode, in which threads may share a connection.
  EXPECT_EQ(sqlite3_threadsafe(), 1);
  sqlite3_close(db);
}

// Uses the base fixture, as it needs no encrypted file. It is the counterpart to
// TheFileIsNotPlainSqlite: same header check, opposite result.
TEST_F(SqfliteTest, WithoutAPasswordTheFileIsPlainSqlite) {
  std::string path = DbPath("plain.db");
  int32_t id = Open(path);
  Exec(id, "CREATE TABLE t(x)");
  Exec(id, "INSERT INTO t VALUES (42)");
  EXPECT_EQ(FileHead(path, 16), std::string("SQLite format 3\0", 16));
  ReaderRun run = Reader({"plain", path, "SELECT x FROM t"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[[42]]\n");
}

}  // namespace
}  // namespace rumo::database::test_kit
