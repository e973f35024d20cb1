// CRC-64/ECMA throughput on its own, over pieces of the sizes transfers use.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/objectstorage/crc64.h"

static void BM_Crc64(benchmark::State& state) {
  std::vector<char> data(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  uint64_t crc = 0;
  for (auto _ : state) {
    crc = rumo::objectstorage::Crc64Update(crc, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc64)->UseRealTime()->Arg(16 << 10)->Arg(128 << 10)->Arg(1 << 20)->Arg(16 << 20);

BENCHMARK_MAIN();
