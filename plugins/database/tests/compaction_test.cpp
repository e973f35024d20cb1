// Every writable open compacts the database (VACUUM). A compaction that
// fails for want of disk space or memory, or for I/O, leaves the file as it
// is and the database opens all the same, usable at once; other failures
// still fail the open.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/database/open_statements.h"
#include "plugins/database/tests/faulty_vfs.h"
#include "plugins/database/tests/small_tmpfs.h"
#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/testing/output_capture.h"

namespace rumo::database::test_kit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSkipped = "[SQFLITE] compaction skipped, database opened as it is: ";
constexpr const char* kFull = "database or disk is full (code 13)";
constexpr const char* kReadOnly = "attempt to write a readonly database (code 8)";
constexpr int kRows = 300;
// MakeDatabase deletes the 75 multiples of 4 from 0 to 296, which leaves 225 rows.
constexpr int kRowsLeft = kRows - kRows / 4;
// 0 to 299 add up to 44850 and the deleted multiples of 4 to 11100; the difference is 33750.
constexpr int64_t kSumLeft = 33750;  // of the numbers below 300 that 4 does not divide

// The search resumes one character after each match's start, so overlapping matches count too:
// "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The two SQLITE_CANTOPEN rows differ in the inode flag alone, which decides there. SQLITE_ERROR
// with the flag set shows that the flag by itself excuses nothing, and the SQLITE_IOERR_ rows that
// extended codes count like their base code.
TEST(CompactionMaySkip, SpaceMemoryAndIoOnly) {
  const struct {
    int code;
    bool no_inode_left;
    bool skip;
  } cases[] = {
      {SQLITE_FULL, false, true},
      {SQLITE_NOMEM, false, true},
      {SQLITE_IOERR, false, true},
      {SQLITE_IOERR_WRITE, false, true},
      {SQLITE_IOERR_FSYNC, false, true},
      {SQLITE_IOERR_SHORT_READ, false, true},
      {SQLITE_CANTOPEN, true, true},
      {SQLITE_CANTOPEN, false, false},
      {SQLITE_READONLY, false, false},
      {SQLITE_READONLY_DIRECTORY, false, false},
      {SQLITE_READONLY_DBMOVED, false, false},
      {SQLITE_NOTADB, false, false},
      {SQLITE_CORRUPT, false, false},
      {SQLITE_BUSY, false, false},
      {SQLITE_ERROR, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompactionMaySkip(c.code, c.no_inode_left), c.skip) << c.code << " " << c.no_inode_left;
  }
}

// Builds a database with free pages and checks what an open made of it: a free list above 0 means
// that no compaction took place, 0 that one did. The helpers depend on their order, since
// ExpectWrites adds the row that ExpectCompactedOnReopen counts.
class CompactionTest : public SqfliteTest {
 protected:
  ValueMap OpenArgs(const std::string& path, const std::string& password) {
    ValueMap args{{"path", path}};
    if (!password.empty()) args.Set("password", password);
    return args;
  }

  // A database of about 1.2 MB with a quarter of its pages free.
  void MakeDatabase(const std::string& path, const std::string& password) {
    int32_t id = Open(path, password);
    Exec(id, "CREATE TABLE t(n INTEGER, b BLOB)");
    ValueList ops;
    // The fill byte wraps at 256, so row 257 is filled with 1; the blob check in ExpectOpenAsItIs
    // uses `n % 256` to match.
    for (int i = 0; i < kRows; ++i) {
      ops.push_back(
          Operation("insert", "INSERT INTO t VALUES (?, ?)", {i, std::vector<uint8_t>(3000, static_cast<uint8_t>(i))}));
    }
    // A batch is no transaction of its own; without this BEGIN each of the 300 inserts would
    // commit separately.
    Exec(id, "BEGIN");
    Ok("batch", ValueMap{{"id", id}, {"operations", std::move(ops)}, {"noResult", true}});
    Exec(id, "COMMIT");
    // With pages of 4096 bytes two such blobs do not fit on one, so deleting a row frees whole
    // space that stays on the free list until a compaction.
    Exec(id, "DELETE FROM t WHERE n % 4 = 0");
    Ok("closeDatabase", ValueMap{{"id", id}});
  }

  int64_t Scalar(int32_t id, const std::string& sql) {
    ValueList rows = Rows(id, sql);
    if (rows.size() != 1) {
      // ASSERT macros cannot be used in a function that returns a value. The -1 handed back
      // instead fails the check of each caller here.
      ADD_FAILURE() << sql << ": " << rows.size() << " rows";
      return -1;
    }
    const Value& v = rows[0].AsList().at(0);
    // An integer cell may arrive 32 or 64 bits wide; both are widened to the same type for
    // comparing.
    return v.is(ValueKind::kInt32) ? v.AsInt32() : v.AsInt64();
  }

  // What every open that skipped the compaction must give: the file as it
  // was, every row, and a connection outside any transaction that writes.
  void ExpectOpenAsItIs(int32_t id) {
    EXPECT_GT(Scalar(id, "PRAGMA freelist_count"), 0);
    EXPECT_EQ(Scalar(id, "SELECT count(*) FROM t"), kRowsLeft);
    EXPECT_EQ(Scalar(id, "SELECT sum(n) FROM t"), kSumLeft);
    // Each blob is 3000 bytes of its row's number.
    EXPECT_EQ(
        Scalar(id, "SELECT count(*) FROM t WHERE hex(b) = replace(hex(zeroblob(3000)), '00', printf('%02X', n % 256))"),
        kRowsLeft);
    // SQLite answers this check with the single row "ok" when it finds no damage.
    EXPECT_EQ(Rows(id, "PRAGMA integrity_check"), (ValueList{ValueList{"ok"}}));
  }

  // The explicit BEGIN would fail if the skipped compaction had left a transaction open, as SQLite
  // does not nest them. Run it once per database: the count expects exactly one row more, 226.
  void ExpectWrites(int32_t id) {
    Exec(id, "BEGIN");
    Exec(id, "INSERT INTO t VALUES (-1, x'00')");
    Exec(id, "COMMIT");
    EXPECT_EQ(Scalar(id, "SELECT count(*) FROM t"), kRowsLeft + 1);
  }

  // A later open with room to spare compacts.
  void ExpectCompactedOnReopen(const std::string& path, const std::string& password) {
    rumo::test_kit::StderrCapture stderr_capture;
    int32_t id = Open(path, password);
    EXPECT_THAT(stderr_capture.Take(), Not(HasSubstr(kSkipped)));
    EXPECT_EQ(Scalar(id, "PRAGMA freelist_count"), 0);
    EXPECT_EQ(Scalar(id, "SELECT count(*) FROM t"), kRowsLeft + 1);
    Ok("closeDatabase", ValueMap{{"id", id}});
  }
};

TEST_F(CompactionTest, AFailureToWriteOrSyncLeavesTheFileAsItIs) {
  using File = FaultyVfs::File;
  using Op = FaultyVfs::Op;
  // The texts carry extended codes: SQLITE_IOERR_FSYNC is 10 + 4 * 256 = 1034 and
  // SQLITE_IOERR_WRITE is 10 + 3 * 256 = 778. The last case puts a refusal in the journal's place,
  // where a full disk would have been skipped, to show that the code decides and not the file.
  const struct {
    const char* name;
    FaultyVfs::Fault fault;
    const char* password;
    const char* text;  // the skip's reason, or the failed open's text
    bool opens;
  } cases[] = {
      {"journal full", {File::kJournal, Op::kWrite, SQLITE_FULL}, "", kFull, true},
      {"journal full, encrypted", {File::kJournal, Op::kWrite, SQLITE_FULL}, "pw", kFull, true},
      {"journal sync", {File::kJournal, Op::kSync, SQLITE_IOERR_FSYNC}, "", "disk I/O error (code 1034)", true},
      {"database write", {File::kMainDb, Op::kWrite, SQLITE_IOERR_WRITE}, "", "disk I/O error (code 778)", true},
      {"database sync, encrypted",
       {File::kMainDb, Op::kSync, SQLITE_IOERR_FSYNC},
       "pw",
       "disk I/O error (code 1034)",
       true},
      {"journal refused", {File::kJournal, Op::kWrite, SQLITE_READONLY}, "", kReadOnly, false},
  };
  FaultyVfs vfs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = DbPath(std::string("faulty/") + c.name + ".db");
    MakeDatabase(path, c.password);

    // Armed after the database is built and disarmed right after the open, so the fault can hit
    // neither the setup nor the checks that write.
    vfs.Arm(c.fault);
    rumo::test_kit::StderrCapture stderr_capture;
    Reply reply = Call("openDatabase", OpenArgs(path, c.password));
    std::string log = stderr_capture.Take();
    vfs.Disarm();
    // A count of 0 would mean that the open never reached the faulty operation and the case proved
    // nothing.
    EXPECT_EQ(vfs.injected(), 1);
    if (!c.opens) {
      EXPECT_EQ(reply.code, "sqlite_error");
      EXPECT_EQ(reply.message, c.text);
      EXPECT_THAT(log, Not(HasSubstr(kSkipped)));
      continue;
    }
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_EQ(Count(log, kSkipped), 1u) << log;
    // The newline is part of the match, so nothing may follow the reason on its line.
    EXPECT_THAT(log, HasSubstr(kSkipped + std::string(c.text) + "\n"));
    const int32_t id = reply.value.AsMap().Find("id")->AsInt32();
    ExpectOpenAsItIs(id);
    ExpectWrites(id);
    Ok("closeDatabase", ValueMap{{"id", id}});
    // A journal left behind could be rolled back into the database by the next open.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    ExpectCompactedOnReopen(path, c.password);
  }
}

// A disk that lacks room for the compaction's journal: out of blocks, or out
// of inodes for the journal file; and a read-only one, which stays a failure.
TEST_F(CompactionTest, AFullDiskOpensTheDatabaseAsItIs) {
  enum class Exhaust { kBlocks, kInodes, kReadOnly };
  const struct {
    const char* name;
    const char* options;
    Exhaust exhaust;
    const char* password;
    // For want of an inode SQLite reports no more than SQLITE_CANTOPEN, so the expected text also
    // names the system's reason.
    const char* text;
  } cases[] = {
      {"blocks", "size=4m", Exhaust::kBlocks, "", kFull},
      {"blocks, encrypted", "size=4m", Exhaust::kBlocks, "pw", kFull},
      {"inodes", "size=4m,nr_inodes=16", Exhaust::kInodes, "",
       "unable to open database file (code 14): No space left on device"},
      {"read-only", "size=4m", Exhaust::kReadOnly, "", kReadOnly},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string disk = home() / ("disk" + std::to_string(++n));
    SmallTmpfs tmpfs(disk, c.options);
    // Where the small disk cannot be mounted, the skip leaves the whole test, not just this case.
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
    const std::string path = disk + "/data.db";
    MakeDatabase(path, c.password);

    // Filled up to 96 KiB, or of all inodes: room for a small write, not
    // for a journal of the whole file.
    std::vector<std::string> fillers;
    if (c.exhaust == Exhaust::kBlocks) {
      const std::string filler = disk + "/filler";
      int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      std::vector<char> block(4096, 'f');
      off_t size = 0;
      while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += block.size();
      // The loop must have stopped for lack of space; after another error the disk might still
      // have room and the case would test nothing.
      ASSERT_EQ(errno, ENOSPC);
      // Cutting the filler's end gives back 24 blocks of 4096 bytes, against a database of about
      // 1.2 MB.
      ASSERT_EQ(::ftruncate(fd, size - 96 * 1024), 0);
      ::close(fd);
      fillers.push_back(filler);
    } else if (c.exhaust == Exhaust::kInodes) {
      // Empty files use up an inode each but no data blocks, so the inodes run out while space
      // remains.
      for (;;) {
        const std::string filler = disk + "/filler" + std::to_string(fillers.size());
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
          ASSERT_EQ(errno, ENOSPC);
          break;
        }
        ::close(fd);
        fillers.push_back(filler);
      }
    } else {
      // Done after MakeDatabase, which has to write to the disk and closes the database before
      // returning.
      ASSERT_TRUE(tmpfs.MakeReadOnly()) << std::strerror(errno);
    }

    rumo::test_kit::StderrCapture stderr_capture;
    Reply reply = Call("openDatabase", OpenArgs(path, c.password));
    std::string log = stderr_capture.Take();
    // The open failed, so there is no id to check or close.
    if (c.exhaust == Exhaust::kReadOnly) {
      EXPECT_EQ(reply.code, "sqlite_error");
      EXPECT_EQ(reply.message, c.text);
      EXPECT_THAT(log, Not(HasSubstr(kSkipped)));
      continue;
    }
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_EQ(Count(log, kSkipped), 1u) << log;
    EXPECT_THAT(log, HasSubstr(kSkipped + std::string(c.text) + "\n"));
    const int32_t id = reply.value.AsMap().Find("id")->AsInt32();
    ExpectOpenAsItIs(id);
    // Out of inodes even a small write needs one for its journal.
    if (c.exhaust == Exhaust::kInodes) std::filesystem::remove(fillers.back());
    ExpectWrites(id);
    Ok("closeDatabase", ValueMap{{"id", id}});
    // The compaction on reopening needs the room back. In the inode case the last filler is gone
    // already, and removing a missing file is no error.
    for (const std::string& filler : fillers) std::filesystem::remove(filler);
    ExpectCompactedOnReopen(path, c.password);
  }
}

}  // namespace
}  // namespace rumo::database::test_kit
