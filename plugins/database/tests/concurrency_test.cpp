// Many callers on one database at once: every write lands, nothing crashes.
#include <future>
#include <set>

#include "plugins/database/tests/sqflite_test_support.h"

namespace rumo::database::test_kit {
namespace {

constexpr int kCallers = 16;
constexpr int kRounds = 8;

// Concurrent writers queue on SQLite's file lock; on a file system without
// costly syncs none of them comes near the busy timeout.
std::string FastDirectory() { return std::filesystem::exists("/dev/shm") ? "/dev/shm" : ""; }

class ConcurrencyTest : public SqfliteTest {
 protected:
  // Each caller inserts its own rows, bumps a shared counter and reads.
  void Hammer(int32_t id) {
    Exec(id, "CREATE TABLE rows(caller INTEGER, round INTEGER, PRIMARY KEY (caller, round))");
    Exec(id, "CREATE TABLE counter(n INTEGER)");
    Exec(id, "INSERT INTO counter VALUES (0)");
    std::vector<std::future<std::vector<std::string>>> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
      callers.push_back(std::async(std::launch::async, [this, id, caller] {
        std::vector<std::string> failures;
        auto check = [&failures](const Reply& reply, const char* what) {
          if (!reply.is_success()) failures.push_back(std::string(what) + ": " + reply.message);
        };
        for (int round = 0; round < kRounds; ++round) {
          check(Call("insert", Statement(id, "INSERT INTO rows VALUES (?, ?)", {caller, round})), "insert");
          check(Call("update", Statement(id, "UPDATE counter SET n = n + 1")), "update");
          check(Call("query", Statement(id, "SELECT count(*) FROM rows WHERE caller = ?", {caller})), "query");
          ValueList ops{Operation("query", "SELECT n FROM counter"),
                        Operation("execute", "INSERT INTO rows VALUES (?, ?)", {caller, 1000 + round})};
          check(Call("batch", ValueMap{{"id", id}, {"operations", std::move(ops)}}), "batch");
        }
        return failures;
      }));
    }
    for (auto& caller : callers) {
      for (const std::string& failure : caller.get()) ADD_FAILURE() << failure;
    }
    EXPECT_EQ(Rows(id, "SELECT n FROM counter"), (ValueList{Value(ValueList{int64_t{kCallers * kRounds}})}));
    ValueList rows = Rows(id, "SELECT caller, round FROM rows");
    std::set<std::pair<int64_t, int64_t>> seen;
    for (const Value& row : rows) seen.emplace(row.AsList()[0].AsInt64(), row.AsList()[1].AsInt64());
    EXPECT_EQ(seen.size(), static_cast<size_t>(kCallers * kRounds * 2));
    for (int caller = 0; caller < kCallers; ++caller) {
      for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(seen.count({caller, round}) && seen.count({caller, 1000 + round})) << caller << "/" << round;
      }
    }
  }
};

TEST_F(ConcurrencyTest, SixteenCallersOnAnEncryptedFile) {
  std::string base = FastDirectory();
  TempDir dir;
  std::string path = base.empty() ? DbPath("busy.db") : base + "/rumo-busy-" + std::to_string(::getpid()) + ".db";
  int32_t id = Open(path, "many hands");
  Hammer(id);
  Ok("closeDatabase", ValueMap{{"id", id}});
  if (!base.empty()) std::filesystem::remove(path);
}

TEST_F(ConcurrencyTest, SixteenCallersOnAMemoryDatabase) { Hammer(Open(":memory:")); }

// The process's very first opens, all at once: SQLite's lazy set-up must
// already have happened (a data race under ThreadSanitizer otherwise).
TEST_F(ConcurrencyTest, FirstOpensAtOnce) {
  std::vector<std::future<Reply>> opens;
  for (int i = 0; i < 8; ++i) {
    opens.push_back(CallAsync("openDatabase", ValueMap{{"path", DbPath("first" + std::to_string(i) + ".db")}}));
  }
  for (auto& open : opens) EXPECT_TRUE(open.get().is_success());
}

TEST_F(ConcurrencyTest, OpenAndCloseWhileOthersRunStatements) {
  int32_t id = Open(DbPath("shared.db"));
  Exec(id, "CREATE TABLE t(x)");
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < 8; ++i) {
    tasks.push_back(std::async(std::launch::async, [this, i, id] {
      if (i % 2) {
        for (int round = 0; round < 5; ++round) Call("query", Statement(id, "SELECT count(*) FROM t"));
      } else {
        int32_t own = Open(DbPath("own" + std::to_string(i) + ".db"), "k", i == 0);
        Exec(own, "CREATE TABLE t(x)");
        Ok("closeDatabase", ValueMap{{"id", own}});
      }
    }));
  }
  for (auto& task : tasks) task.get();
  // Ids stay unique: the next one follows all the others.
  EXPECT_EQ(Open(DbPath("last.db")), 6);
}

}  // namespace
}  // namespace rumo::database::test_kit
