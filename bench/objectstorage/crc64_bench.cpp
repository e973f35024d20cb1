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
BENCHMARK(BM_Crc64)->UseRealTime()->Arg(16 << 10)->Arg(128 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(16 << 20);

// One combination of a part's checksum into the object's, as an upload in
// parts does once per part (512 times for 4 GiB in 8 MiB parts); against
// checksumming the part itself (BM_Crc64 at 8 MiB) it must not count.
static void BM_Crc64Combine(benchmark::State& state) {
  uint64_t crc = 0x0123456789ABCDEFull;
  const uint64_t length = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    crc = rumo::objectstorage::Crc64Combine(crc, 0xFEDCBA9876543210ull, length);
    benchmark::DoNotOptimize(crc);
  }
}
BENCHMARK(BM_Crc64Combine)->Arg(8 << 20)->Arg(int64_t{5} << 30);

BENCHMARK_MAIN();
