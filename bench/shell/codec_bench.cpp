// Codec throughput: a typical database "query" reply and a 1 MiB byte list,
// with memcpy of the same bytes as the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>

#include "shell/standard_codec.h"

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

}  // namespace
}  // namespace rumo
