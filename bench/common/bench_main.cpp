// The main of every benchmark that measures channel traffic: the process is
// tuned as the host tunes itself, so that both sides of a comparison run
// with the allocator settings the host really has.
#include <benchmark/benchmark.h>

#include "shell/base/allocator_tuning.h"

int main(int argc, char** argv) {
  rumo::TuneAllocatorForChannelTraffic();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
