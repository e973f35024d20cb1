// A method call's round trip through the shell: encoded call delivered on the
// main thread, dispatched to a task, handled, reply encoded, handed back to
// the main loop and completed there. Eight callers keep calls in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "shell/testing/channel_harness.h"

namespace rumo {
namespace {

class Echo : public Plugin {
 public:
  std::string TypeName() const override { return "Echo"; }
  Status InitPlugin(Messenger& messenger) override {
    channel_ = messenger.OpenChannel("bench/echo");
    channel_->Handle("echo", [](const Value& args) -> MethodResult { return args; });
    return Status::Ok();
  }

 private:
  std::shared_ptr<MethodChannel> channel_;
};

test_kit::ChannelHarness* harness = nullptr;
std::mutex latencies_mutex;
std::vector<double> latencies;

void BM_MethodCallRoundTrip(benchmark::State& state) {
  static Echo plugin;
  if (state.thread_index() == 0) {
    static test_kit::ChannelHarness h;
    static bool initialized = (void(h.Init(plugin)), true);
    (void)initialized;
    harness = &h;
    latencies.clear();
  }
  Value argument(ValueMap{{Value("id"), Value(int32_t{1})}, {Value("sql"), Value("SELECT 1")}});
  std::vector<double> mine;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto reply = harness->Call("bench/echo", "echo", argument);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(&reply);
    mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  {
    std::lock_guard lock(latencies_mutex);
    latencies.insert(latencies.end(), mine.begin(), mine.end());
  }
  if (state.thread_index() == 0) {
    // Other threads may still be adding theirs; the median of what is there
    // is taken after a short wait for them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(latencies_mutex);
    if (!latencies.empty()) {
      std::sort(latencies.begin(), latencies.end());
      state.counters["median_us"] = latencies[latencies.size() / 2];
      state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    }
  }
}
BENCHMARK(BM_MethodCallRoundTrip)->Threads(1)->UseRealTime();
BENCHMARK(BM_MethodCallRoundTrip)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace rumo
