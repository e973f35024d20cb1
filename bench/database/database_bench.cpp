// The database channel's whole path (codec, dispatch, pool, SQLCipher,
// reply) side by side with the same work done by direct SQLCipher calls on
// a connection with the same key and pragmas.
//
//   build/bin/database_bench [--benchmark_...]
//
// Each row shows wall time and the CPU time of the whole process (all
// threads), which stays meaningful on a busy machine.
//
// The channel side allocates and frees large value trees on the task
// threads; glibc's default trimming of per-thread heaps then costs page
// faults on every call. To see the path without that, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=536870912:glibc.malloc.mmap_threshold=33554432
//
// Files go to RUMO_BENCH_DIR (default /dev/shm when present, else /tmp), so
// that disk syncs do not hide the work being compared.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "bench/database/allocation_count.h"
#include "plugins/database/sqflite_plugin.h"
#include "shell/channels/standard_codec.h"
#include "shell/testing/channel_harness.h"

namespace {

using rumo::Value;
using rumo::ValueList;
using rumo::ValueMap;

constexpr const char* kChannel = "com.tekartik.sqflite";
constexpr const char* kPassphrase = "bench passphrase";
constexpr int kBatchRows = 10000;
constexpr int kQueryRows = 10000;
constexpr int kSingleInserts = 1000;
constexpr int kPageRows = 100;
constexpr const char* kCreate = "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, f BOOLEAN, n TEXT)";
constexpr const char* kInsert = "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)";

std::string BenchDir() {
  if (const char* dir = std::getenv("RUMO_BENCH_DIR"); dir && *dir) return dir;
  return std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
}

std::string FreshPath(const std::string& name) {
  std::string path = BenchDir() + "/rumo-bench-" + std::to_string(::getpid()) + "-" + name + ".db";
  std::filesystem::remove_all(path);
  return path;
}

// Removes a benchmark's database file when the benchmark ends.
class ScopedFile {
 public:
  explicit ScopedFile(std::string name) : path_(FreshPath(name)) {}
  ~ScopedFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

ValueList RowArguments(int i) {
  return ValueList{i, i * 0.5, "text value " + std::to_string(i), std::vector<uint8_t>(16, static_cast<uint8_t>(i)),
                   (i % 2) == 0, Value()};
}

// Context switches of the whole process (every thread). The voluntary ones
// (a thread going to sleep) are a count a busy machine does not skew; the
// others are preemptions, which the machine's load adds.
struct Switches {
  long voluntary = 0;
  long all = 0;
  int64_t allocations = 0;
};

Switches ContextSwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return Switches{usage.ru_nvcsw, usage.ru_nvcsw + usage.ru_nivcsw, rumo::bench::AllocationCount()};
}

// Reports the context switches and allocations since `since` per call made.
void CountSwitches(benchmark::State& state, Switches since, int64_t calls) {
  if (calls <= 0) return;
  Switches now = ContextSwitches();
  auto per_call = [&](int64_t count) {
    return benchmark::Counter(static_cast<double>(count) / static_cast<double>(calls));
  };
  state.counters["switches/call"] = per_call(now.all - since.all);
  state.counters["voluntary/call"] = per_call(now.voluntary - since.voluntary);
  state.counters["allocs/call"] = per_call(now.allocations - since.allocations);
}

void Check(bool ok, benchmark::State& state, const std::string& what) {
  if (!ok) state.SkipWithError(what.c_str());
}

// The channel, a plugin and one open encrypted database.
class ChannelSide {
 public:
  explicit ChannelSide(const std::string& path) : plugin_("q7", "rumo1") {
    home_ = FreshPath("home");
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    (void)harness_.Init(plugin_);
    auto reply = harness_.Call(kChannel, "openDatabase", ValueMap{{"path", path}, {"password", kPassphrase}});
    if (reply.is_success()) id_ = reply.value.AsMap().Find("id")->AsInt32();
  }
  ~ChannelSide() { std::filesystem::remove_all(home_); }

  bool ok() const { return id_ != 0; }
  rumo::test_kit::Reply Call(const std::string& method, ValueMap args) {
    args.Set("id", id_);
    return harness_.Call(kChannel, method, args);
  }
  // A call built once and sent many times: each send encodes it as the
  // Flutter side would, without copying the argument tree first.
  rumo::MethodCall Prepare(const std::string& method, ValueMap args) const {
    args.Set("id", id_);
    return rumo::MethodCall{method, std::move(args)};
  }
  rumo::test_kit::Reply Send(const rumo::MethodCall& call) {
    return harness_.SendRaw(kChannel, rumo::EncodeMethodCall(call)).get();
  }
  // Sends bytes the Flutter side has already encoded: only the host's part
  // of the path (decode, dispatch, run, reply) is timed.
  rumo::test_kit::Reply SendEncoded(const rumo::Bytes& message) { return harness_.SendRaw(kChannel, message).get(); }
  // The same, with the reply's bytes as the Flutter side receives them,
  // undecoded.
  rumo::Bytes SendForBytes(const rumo::Bytes& message) { return harness_.SendForBytes(kChannel, message).get(); }
  rumo::Bytes Encode(const std::string& method, ValueMap args) const { return rumo::EncodeMethodCall(Prepare(method, std::move(args))); }
  bool Exec(const std::string& sql) { return Call("execute", ValueMap{{"sql", sql}}).is_success(); }

 private:
  std::string home_;
  rumo::database::SqflitePlugin plugin_;
  rumo::test_kit::ChannelHarness harness_;
  int32_t id_ = 0;
};

// One connection prepared as the channel prepares its connections.
class DirectSide {
 public:
  explicit DirectSide(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_key_v2(db_, "main", kPassphrase, static_cast<int>(std::strlen(kPassphrase)));
    ok_ = Exec("PRAGMA journal_mode=DELETE; PRAGMA locking_mode=NORMAL; PRAGMA synchronous=NORMAL");
  }
  ~DirectSide() { sqlite3_close(db_); }

  bool ok() const { return ok_; }
  sqlite3* db() const { return db_; }
  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Prepares, binds, steps and finalizes one row, as a plain C loop would
  // for a statement it is handed as text.
  bool InsertRow(int i) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, kInsert, -1, &stmt, nullptr) != SQLITE_OK) return false;
    std::string text = "text value " + std::to_string(i);
    std::vector<uint8_t> blob(16, static_cast<uint8_t>(i));
    sqlite3_bind_int64(stmt, 1, i);
    sqlite3_bind_double(stmt, 2, i * 0.5);
    sqlite3_bind_text(stmt, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 5, (i % 2) == 0);
    sqlite3_bind_null(stmt, 6);
    bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
  }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

// The operations of the batch benchmarks: kBatchRows inserts of one text.
ValueList BatchOperations() {
  ValueList ops;
  for (int i = 0; i < kBatchRows; ++i) {
    ops.push_back(ValueMap{{"method", "insert"}, {"sql", kInsert}, {"arguments", RowArguments(i)}});
  }
  return ops;
}

// 10,000 inserts in one "batch" with "noResult", inside BEGIN/COMMIT sent
// as "execute" calls (as the Flutter side sends a batch in a transaction).
// With `encode_each_time`, each round also encodes the call, as the Flutter
// side does; without, only the host's part (decode, dispatch, run, reply)
// is timed.
void RunChannelBatch(benchmark::State& state, const char* name, bool encode_each_time) {
  ScopedFile file(name);
  ChannelSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  rumo::MethodCall call = side.Prepare("batch", ValueMap{{"operations", BatchOperations()}, {"noResult", true}});
  rumo::Bytes encoded = rumo::EncodeMethodCall(call);
  for (auto _ : state) {
    bool ok = side.Exec("BEGIN") &&
              (encode_each_time ? side.Send(call) : side.SendEncoded(encoded)).is_success() &&
              side.Exec("COMMIT");
    Check(ok, state, "batch");
    state.PauseTiming();
    side.Exec("DELETE FROM t");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatchRows);
}

void BM_BatchInsert_Channel(benchmark::State& state) { RunChannelBatch(state, "batch-channel", true); }
void BM_BatchInsert_ChannelHostSide(benchmark::State& state) { RunChannelBatch(state, "batch-channel-host", false); }

void BM_BatchInsert_Direct(benchmark::State& state) {
  ScopedFile file("batch-direct");
  DirectSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  for (auto _ : state) {
    bool ok = side.Exec("BEGIN");
    for (int i = 0; i < kBatchRows && ok; ++i) ok = side.InsertRow(i);
    Check(ok && side.Exec("COMMIT"), state, "insert");
    state.PauseTiming();
    side.Exec("DELETE FROM t");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatchRows);
}

// The fastest direct form for reference: one statement prepared once.
void BM_BatchInsert_DirectPreparedOnce(benchmark::State& state) {
  ScopedFile file("batch-direct-once");
  DirectSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(side.db(), kInsert, -1, &stmt, nullptr);
  for (auto _ : state) {
    bool ok = side.Exec("BEGIN");
    for (int i = 0; i < kBatchRows && ok; ++i) {
      std::string text = "text value " + std::to_string(i);
      std::vector<uint8_t> blob(16, static_cast<uint8_t>(i));
      sqlite3_bind_int64(stmt, 1, i);
      sqlite3_bind_double(stmt, 2, i * 0.5);
      sqlite3_bind_text(stmt, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
      sqlite3_bind_blob(stmt, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
      sqlite3_bind_int64(stmt, 5, (i % 2) == 0);
      sqlite3_bind_null(stmt, 6);
      ok = sqlite3_step(stmt) == SQLITE_DONE;
      sqlite3_reset(stmt);
    }
    Check(ok && side.Exec("COMMIT"), state, "insert");
    state.PauseTiming();
    side.Exec("DELETE FROM t");
    state.ResumeTiming();
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations() * kBatchRows);
}

// What the codec alone costs for the same batch call: the Flutter side's
// encoding and the host's decoding, with no SQL run.
void BM_BatchInsert_CodecOnly(benchmark::State& state) {
  rumo::MethodCall call{"batch", ValueMap{{"id", 1}, {"operations", BatchOperations()}, {"noResult", true}}};
  for (auto _ : state) {
    rumo::Bytes encoded = rumo::EncodeMethodCall(call);
    auto decoded = rumo::DecodeMethodCall(encoded);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * kBatchRows);
}

// Fills t with kQueryRows rows through a direct connection.
bool FillForQuery(const std::string& path) {
  DirectSide side(path);
  bool ok = side.ok() && side.Exec(kCreate) && side.Exec("BEGIN");
  for (int i = 0; i < kQueryRows && ok; ++i) ok = side.InsertRow(i);
  return ok && side.Exec("COMMIT");
}

// A "query" of 10,000 rows of 6 mixed columns, decoded on the caller's side.
void BM_Query_Channel(benchmark::State& state) {
  ScopedFile file("query-channel");
  Check(FillForQuery(file.path()), state, "fill");
  ChannelSide side(file.path());
  Check(side.ok(), state, "open");
  rumo::MethodCall query = side.Prepare("query", ValueMap{{"sql", "SELECT * FROM t"}});
  for (auto _ : state) {
    auto reply = side.Send(query);
    bool ok = reply.is_success() && reply.value.AsMap().Find("rows")->AsList().size() == kQueryRows;
    Check(ok, state, "query");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

// What the codec alone costs for the same rows reply: the host's encoding
// and the Flutter side's decoding.
void BM_Query_CodecOnly(benchmark::State& state) {
  ValueList rows;
  for (int i = 0; i < kQueryRows; ++i) {
    ValueList row = RowArguments(i);
    row[3] = Value(std::vector<uint8_t>(16, static_cast<uint8_t>(i)));  // BLOB cells come back as byte lists
    row[4] = Value(int64_t{(i % 2) == 0});
    row[0] = Value(int64_t{i});
    rows.push_back(std::move(row));
  }
  Value reply = ValueMap{{"columns", ValueList{"i", "r", "s", "b", "f", "n"}}, {"rows", std::move(rows)}};
  for (auto _ : state) {
    rumo::Bytes encoded = rumo::EncodeSuccessEnvelope(reply);
    auto decoded = rumo::DecodeEnvelope(encoded);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

using Cell = std::variant<std::monostate, int64_t, double, std::string>;

// One row's cells, as a direct caller keeps them.
std::vector<Cell> DirectRow(sqlite3_stmt* stmt, int columns) {
  std::vector<Cell> row;
  row.reserve(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER: row.emplace_back(sqlite3_column_int64(stmt, c)); break;
      case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt, c)); break;
      case SQLITE_NULL: row.emplace_back(); break;
      default: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        row.emplace_back(std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
      }
    }
  }
  return row;
}

void BM_Query_Direct(benchmark::State& state) {
  ScopedFile file("query-direct");
  Check(FillForQuery(file.path()), state, "fill");
  DirectSide side(file.path());
  Check(side.ok(), state, "open");
  for (auto _ : state) {
    std::vector<std::vector<Cell>> rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(side.db(), "SELECT * FROM t", -1, &stmt, nullptr);
    int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(DirectRow(stmt, columns));
    sqlite3_finalize(stmt);
    Check(rows.size() == kQueryRows, state, "query");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

// The reply to a "query" of 10,000 rows of 6 mixed columns as the host
// makes it: the call encoded beforehand, the reply's bytes not decoded.
void BM_QueryReply_ChannelHostSide(benchmark::State& state) {
  ScopedFile file("query-reply");
  Check(FillForQuery(file.path()), state, "fill");
  ChannelSide side(file.path());
  Check(side.ok(), state, "open");
  rumo::Bytes query = side.Encode("query", ValueMap{{"sql", "SELECT * FROM t"}});
  auto checked = rumo::DecodeEnvelope(side.SendForBytes(query));
  Check(checked.ok() && checked->success && checked->result.AsMap().Find("rows")->AsList().size() == kQueryRows,
        state, "query");
  for (auto _ : state) {
    rumo::Bytes reply = side.SendForBytes(query);
    Check(!reply.empty() && reply[0] == 0, state, "query");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

// A cursor page's reply ends with its "cursorId" entry while rows remain:
// the key, then the id as a 32-bit integer.
std::optional<int32_t> PageCursorId(const rumo::Bytes& reply) {
  static const std::string kTail = std::string("\x07\x08", 2) + "cursorId" + "\x03";
  if (reply.size() < kTail.size() + 4) return std::nullopt;
  size_t tail_at = reply.size() - 4 - kTail.size();
  if (!std::equal(kTail.begin(), kTail.end(), reply.begin() + static_cast<std::ptrdiff_t>(tail_at))) return std::nullopt;
  int32_t id = 0;
  std::memcpy(&id, reply.data() + reply.size() - 4, 4);
  return id;
}

// The same 10,000 rows read through a cursor in pages of 100: one "query"
// with "cursorPageSize", then "queryCursorNext" until the last page. The
// host's part alone, as above.
void BM_CursorRead_Channel(benchmark::State& state) {
  ScopedFile file("cursor-channel");
  Check(FillForQuery(file.path()), state, "fill");
  ChannelSide side(file.path());
  Check(side.ok(), state, "open");
  rumo::Bytes open = side.Encode("query", ValueMap{{"sql", "SELECT * FROM t"}, {"cursorPageSize", kPageRows}});
  for (auto _ : state) {
    size_t pages = 1;
    std::optional<int32_t> cursor = PageCursorId(side.SendForBytes(open));
    if (cursor) {
      rumo::Bytes next = side.Encode("queryCursorNext", ValueMap{{"cursorId", *cursor}});
      for (; cursor; ++pages) cursor = PageCursorId(side.SendForBytes(next));
    }
    Check(pages == kQueryRows / kPageRows, state, "pages");
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

// The direct side of the cursor read: the statement stepped a page at a time.
void BM_CursorRead_Direct(benchmark::State& state) {
  ScopedFile file("cursor-direct");
  Check(FillForQuery(file.path()), state, "fill");
  DirectSide side(file.path());
  Check(side.ok(), state, "open");
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(side.db(), "SELECT * FROM t", -1, &stmt, nullptr);
    int columns = sqlite3_column_count(stmt);
    size_t rows = 0;
    bool more = true;
    while (more) {
      std::vector<std::vector<Cell>> page;
      while (page.size() < static_cast<size_t>(kPageRows)) {
        if (sqlite3_step(stmt) != SQLITE_ROW) {
          more = false;
          break;
        }
        page.push_back(DirectRow(stmt, columns));
      }
      rows += page.size();
      benchmark::DoNotOptimize(page);
    }
    sqlite3_finalize(stmt);
    Check(rows == kQueryRows, state, "cursor");
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

// 1,000 single "insert" calls, each its own transaction.
void BM_SingleInserts_Channel(benchmark::State& state) {
  ScopedFile file("single-channel");
  ChannelSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  const Switches switches = ContextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kSingleInserts; ++i) {
      auto reply = side.Send(side.Prepare("insert", ValueMap{{"sql", kInsert}, {"arguments", RowArguments(i)}}));
      if (!reply.is_success()) {
        state.SkipWithError("insert");
        break;
      }
    }
  }
  CountSwitches(state, switches, static_cast<int64_t>(state.iterations()) * kSingleInserts);
  state.SetItemsProcessed(state.iterations() * kSingleInserts);
}

// The same with every call encoded beforehand and the replies' bytes not
// decoded: the host's part alone.
void BM_SingleInserts_ChannelHostSide(benchmark::State& state) {
  ScopedFile file("single-channel-host");
  ChannelSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  std::vector<rumo::Bytes> calls;
  for (int i = 0; i < kSingleInserts; ++i) {
    calls.push_back(side.Encode("insert", ValueMap{{"sql", kInsert}, {"arguments", RowArguments(i)}}));
  }
  const Switches switches = ContextSwitches();
  for (auto _ : state) {
    for (const rumo::Bytes& call : calls) {
      rumo::Bytes reply = side.SendForBytes(call);
      if (reply.empty() || reply[0] != 0) {
        state.SkipWithError("insert");
        break;
      }
    }
  }
  CountSwitches(state, switches, static_cast<int64_t>(state.iterations()) * kSingleInserts);
  state.SetItemsProcessed(state.iterations() * kSingleInserts);
}

void BM_SingleInserts_Direct(benchmark::State& state) {
  ScopedFile file("single-direct");
  DirectSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  const Switches switches = ContextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kSingleInserts; ++i) {
      if (!side.InsertRow(i)) {
        state.SkipWithError("insert");
        break;
      }
    }
  }
  CountSwitches(state, switches, static_cast<int64_t>(state.iterations()) * kSingleInserts);
  state.SetItemsProcessed(state.iterations() * kSingleInserts);
}

// A handed-over job, one at a time: the caller's side and the two threads
// of the relay below each wait on one of these.
class Handover {
 public:
  void Put(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
    }
    ready_.notify_one();
  }
  // The next job, or nothing once closed.
  std::function<void()> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return job_ || closed_; });
    return std::exchange(job_, nullptr);
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::function<void()> job_;
  bool closed_ = false;
};

// The direct insert, reached the way a call reaches its handler and its
// reply the caller: the caller hands the job to a loop thread and waits,
// the loop thread hands it to a worker, the worker runs it and wakes the
// caller. No codec, no dispatch, no plugin: what three thread crossings
// alone cost on this machine, the floor of any path that keeps the main
// thread free of SQL and replies from the worker.
void BM_SingleInserts_DirectThroughThreeThreads(benchmark::State& state) {
  ScopedFile file("single-relay");
  DirectSide side(file.path());
  Check(side.ok() && side.Exec(kCreate), state, "open");
  Handover to_loop, to_worker;
  std::thread loop([&] {
    while (auto job = to_loop.Take()) to_worker.Put(std::move(job));
    to_worker.Close();
  });
  std::thread worker([&] {
    while (auto job = to_worker.Take()) job();
  });
  const Switches switches = ContextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kSingleInserts; ++i) {
      std::promise<bool> done;
      std::future<bool> reply = done.get_future();
      to_loop.Put([&side, &done, i] { done.set_value(side.InsertRow(i)); });
      if (!reply.get()) {
        state.SkipWithError("insert");
        break;
      }
    }
  }
  CountSwitches(state, switches, static_cast<int64_t>(state.iterations()) * kSingleInserts);
  state.SetItemsProcessed(state.iterations() * kSingleInserts);
  to_loop.Close();
  loop.join();
  worker.join();
}

BENCHMARK(BM_BatchInsert_Channel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BatchInsert_ChannelHostSide)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BatchInsert_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BatchInsert_DirectPreparedOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BatchInsert_CodecOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Query_Channel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Query_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Query_CodecOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QueryReply_ChannelHostSide)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CursorRead_Channel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CursorRead_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SingleInserts_Channel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SingleInserts_ChannelHostSide)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SingleInserts_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SingleInserts_DirectThroughThreeThreads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

