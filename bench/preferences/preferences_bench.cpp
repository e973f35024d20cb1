// The preferences channel against direct LevelDB calls with the same options.
//
//   build/bin/preferences_bench [--benchmark_filter=...]
//
// Sets: 10,000 synchronous "setString" calls through the real dispatcher
// against 10,000 synchronous Puts of the same encoded records; both wait for
// the disk. getAll: one "getAll" of 10,000 records (reply encoded, sent and
// decoded) against one iteration that decodes the same values into a map.
// Stores live under $TMPDIR (or /tmp), which should be a real disk for the
// sets to mean anything.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <leveldb/db.h>

#include "plugins/preferences/preferences_store.h"
#include "plugins/preferences/shared_preferences_plugin.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::preferences {
namespace {

constexpr int kRecords = 10000;
constexpr const char* kChannel = "plugins.flutter.io/shared_preferences";

// A fresh directory, set as HOME for the object's life, removed afterwards.
class ScratchHome {
 public:
  ScratchHome() { environment_.Set("HOME", dir_.path()); }
  std::string StorePath() const { return dir_ / "Library/Application Support/q7/rumo1/shared_preferences.leveldb"; }
  std::string DirectPath() const { return dir_ / "direct.leveldb"; }

 private:
  test_kit::TempDir dir_{"rumo-prefs-bench"};
  test_kit::ScopedEnvironment environment_;
};

std::string Key(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "flutter.key%05d", i);
  return key;
}

// A mix of the kinds preferences hold, cycling with the key.
Value Preference(int i) {
  switch (i % 5) {
    case 0: return Value(i % 2 == 0);
    case 1: return Value(int32_t{i});
    case 2: return Value(i * 0.25);
    case 3: return Value("value number " + std::to_string(i));
    default: return Value(ValueList{Value("a"), Value(std::to_string(i))});
  }
}

std::unique_ptr<leveldb::DB> OpenDirect(const std::string& path) {
  leveldb::DB* raw = nullptr;
  leveldb::Status status = leveldb::DB::Open(StoreOptions(), path, &raw);
  if (!status.ok()) {
    std::fprintf(stderr, "open %s: %s\n", path.c_str(), status.ToString().c_str());
    std::abort();
  }
  return std::unique_ptr<leveldb::DB>(raw);
}

Value SetArguments(int i) {
  return Value(ValueMap{{Value("key"), Value(Key(i))}, {Value("value"), Preference(i)}});
}

void BM_SyncSetsThroughChannel(benchmark::State& state) {
  ScratchHome home;
  SharedPreferencesPlugin plugin("q7", "rumo1");
  auto harness = std::make_unique<test_kit::ChannelHarness>();
  if (!harness->Init(plugin).ok()) std::abort();
  int i = 0;
  for (auto _ : state) {
    auto reply = harness->Call(kChannel, "setString", SetArguments(i++ % kRecords));
    if (!reply.is_success()) state.SkipWithError(reply.message.c_str());
  }
  harness.reset();
}

void BM_SyncPutsDirect(benchmark::State& state) {
  ScratchHome home;
  auto db = OpenDirect(home.DirectPath());
  leveldb::WriteOptions sync;
  sync.sync = true;
  int i = 0;
  for (auto _ : state) {
    const int n = i++ % kRecords;
    const Bytes value = EncodeValue(Preference(n));
    leveldb::Status status =
        db->Put(sync, Key(n), leveldb::Slice(reinterpret_cast<const char*>(value.data()), value.size()));
    if (!status.ok()) state.SkipWithError(status.ToString().c_str());
  }
}

// Fills a closed store at `path` with the benchmark's records.
void Fill(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto db = OpenDirect(path);
  for (int i = 0; i < kRecords; ++i) {
    const Bytes value = EncodeValue(Preference(i));
    db->Put(leveldb::WriteOptions(), Key(i),
            leveldb::Slice(reinterpret_cast<const char*>(value.data()), value.size()));
  }
}

void BM_GetAllThroughChannel(benchmark::State& state) {
  ScratchHome home;
  Fill(home.StorePath());
  SharedPreferencesPlugin plugin("q7", "rumo1");
  auto harness = std::make_unique<test_kit::ChannelHarness>();
  if (!harness->Init(plugin).ok()) std::abort();
  for (auto _ : state) {
    auto reply = harness->Call(kChannel, "getAll");
    if (!reply.is_success() || reply.value.AsMap().size() != kRecords) state.SkipWithError("getAll failed");
    benchmark::DoNotOptimize(reply);
  }
  harness.reset();
}

void BM_IterateAndDecodeDirect(benchmark::State& state) {
  ScratchHome home;
  Fill(home.DirectPath());
  auto db = OpenDirect(home.DirectPath());
  for (auto _ : state) {
    ValueMap all;
    leveldb::ReadOptions options;
    options.snapshot = db->GetSnapshot();
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(options));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
      auto value = DecodeValue(ByteView(reinterpret_cast<const uint8_t*>(it->value().data()), it->value().size()));
      if (!value) state.SkipWithError("decode failed");
      all.Append(Value(it->key().ToString()), std::move(*value));
    }
    if (!it->status().ok()) state.SkipWithError("iteration failed");
    it.reset();
    db->ReleaseSnapshot(options.snapshot);
    if (all.size() != kRecords) state.SkipWithError("records missing");
    benchmark::DoNotOptimize(all);
  }
}

// What the channel adds to the direct iteration: encoding the reply map
// (dispatcher) and decoding it again (the Flutter side's part, here the harness).
ValueMap AllRecords() {
  ValueMap all;
  for (int i = 0; i < kRecords; ++i) all.Append(Value(Key(i)), Preference(i));
  return all;
}

void BM_EncodeGetAllReply(benchmark::State& state) {
  const Value all(AllRecords());
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSuccessEnvelope(all));
}

void BM_DecodeGetAllReply(benchmark::State& state) {
  const Bytes reply = EncodeSuccessEnvelope(Value(AllRecords()));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeEnvelope(reply));
}

BENCHMARK(BM_SyncSetsThroughChannel)->Iterations(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncPutsDirect)->Iterations(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllThroughChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateAndDecodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGetAllReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGetAllReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rumo::preferences
