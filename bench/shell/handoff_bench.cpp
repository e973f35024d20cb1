// The floor under a method call's round trip: one thread waking another
// through a mutex and condition variable, and the other answering the same
// way. A call crosses four such handoffs (to the main loop, to a task, back
// to the main loop, back to the caller), so four times half this figure is
// what the machine's scheduler costs before any of the shell's own work.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace rumo {
namespace {

void BM_ThreadPingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  enum class Turn { kPing, kPong, kStop } turn = Turn::kPong;
  std::thread partner([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return turn != Turn::kPong; });
      if (turn == Turn::kStop) return;
      turn = Turn::kPong;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    turn = Turn::kPing;
    changed.notify_all();
    changed.wait(lock, [&] { return turn == Turn::kPong; });
  }
  {
    std::lock_guard lock(mutex);
    turn = Turn::kStop;
    changed.notify_all();
  }
  partner.join();
}
BENCHMARK(BM_ThreadPingPong)->UseRealTime();

}  // namespace
}  // namespace rumo
