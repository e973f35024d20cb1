// Codec throughput: a typical database "query" reply and a 1 MiB byte list,
// with memcpy of the same bytes as the yardstick; and the whole-message check
// of a large batch call, which its handler then reads in place.
#include <benchmark/benchmark.h>

#include <cstring>

#include "shell/channels/standard_codec.h"
#include "shell/channels/value_view.h"

namespace rumo {
namespace {

Value QueryReply(int rows) {
  ValueList columns = {Value("id"), Value("name"), Value("price"), Value("count"), Value("note"), Value("flag")};
  ValueList data;
  data.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    data.push_back(Value(ValueList{Value(int64_t{i}), Value("item number " + std::to_string(i)), Value(i * 0.25),
                                   Value(int64_t{i * 7}), i % 3 ? Value("a short note") : Value(), Value(i % 2 == 0)}));
  }
  return Value(ValueMap{{Value("columns"), Value(std::move(columns))}, {Value("rows"), Value(std::move(data))}});
}

void BM_EncodeQueryReply(benchmark::State& state) {
  Value reply = QueryReply(1000);
  size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = EncodeSuccessEnvelope(reply);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeQueryReply);

void BM_DecodeQueryReply(benchmark::State& state) {
  Bytes encoded = EncodeValue(QueryReply(1000));
  for (auto _ : state) {
    auto value = DecodeValue(encoded);
    benchmark::DoNotOptimize(&value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeQueryReply);

constexpr size_t kMiB = 1 << 20;

void BM_EncodeByteList1MiB(benchmark::State& state) {
  Value value(std::vector<uint8_t>(kMiB, 0x5a));
  for (auto _ : state) {
    Bytes out = EncodeValue(value);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_EncodeByteList1MiB);

void BM_DecodeByteList1MiB(benchmark::State& state) {
  Bytes encoded = EncodeValue(Value(std::vector<uint8_t>(kMiB, 0x5a)));
  for (auto _ : state) {
    auto value = DecodeValue(encoded);
    benchmark::DoNotOptimize(&value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_DecodeByteList1MiB);

// The yardstick: copying 1 MiB into a freshly allocated buffer, as decoding must.
void BM_Memcpy1MiB(benchmark::State& state) {
  std::vector<uint8_t> source(kMiB, 0x5a);
  for (auto _ : state) {
    std::vector<uint8_t> copy(source.size());
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_Memcpy1MiB);

// A database "batch" of 10,000 inserts of six values each, checked whole as
// the dispatcher checks a call whose handler reads it in place.
void BM_CheckBatchCall(benchmark::State& state) {
  constexpr int kRows = 10000;
  ValueList operations;
  operations.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    ValueList arguments{i, i * 0.5, "text value " + std::to_string(i), std::vector<uint8_t>(16, 7), i % 2 == 0,
                        Value()};
    operations.push_back(ValueMap{{"method", "insert"},
                                  {"sql", "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"},
                                  {"arguments", std::move(arguments)}});
  }
  Bytes message = EncodeMethodCall(
      {"batch", ValueMap{{"id", 1}, {"operations", std::move(operations)}, {"noResult", true}}});
  for (auto _ : state) {
    auto call = ReadMethodCallView(message);
    if (!call.ok()) state.SkipWithError("check");
    benchmark::DoNotOptimize(&call);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CheckBatchCall);

}  // namespace
}  // namespace rumo
