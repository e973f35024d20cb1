// Large semantics updates on the main thread: siblings added under the root,
// and a deep chain added and then relabelled, through the tree alone
// (BM_Tree*), through the ATK adapter without the AT-SPI bridge (BM_Atk*)
// and with it (BM_AtSpi*; needs an accessibility bus: run under
// `dbus-run-session --`, which starts one on demand). "per_node" is the
// time per node of the update; it should not grow with the size. Each
// benchmark first runs one round untimed, so that the figures are those of
// a host that has had a tree of that size before.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/platform/linux/accessibility_atk.h"
#include "shell/semantics/semantics_tree.h"

namespace rumo {
namespace {

SemanticsNode Node(int32_t id, std::vector<int32_t> children, std::string label) {
  SemanticsNode node;
  node.id = id;
  node.children = std::move(children);
  node.label = std::move(label);
  node.rect = {0, 0, 100, 20};
  return node;
}

// The root with `count` leaves under it (ids 1..count).
SemanticsUpdate Siblings(int32_t count) {
  SemanticsUpdate update;
  update.nodes.reserve(count + 1);
  std::vector<int32_t> ids;
  ids.reserve(count);
  for (int32_t i = 1; i <= count; ++i) ids.push_back(i);
  update.nodes.push_back(Node(0, std::move(ids), "root"));
  for (int32_t i = 1; i <= count; ++i) update.nodes.push_back(Node(i, {}, "item " + std::to_string(i)));
  return update;
}

// The root and `depth` nodes below it, each the only child of the one before.
SemanticsUpdate Chain(int32_t depth, const std::string& label) {
  SemanticsUpdate update;
  update.nodes.reserve(depth + 1);
  for (int32_t i = 0; i <= depth; ++i) {
    std::vector<int32_t> children;
    if (i < depth) children.push_back(i + 1);
    update.nodes.push_back(Node(i, std::move(children), label + " " + std::to_string(i)));
  }
  return update;
}

SemanticsUpdate EmptyRoot() { return SemanticsUpdate{{Node(0, {}, "root")}, {}}; }

// The tree alone, or an adapter with or without the bridge.
class Target {
 public:
  virtual ~Target() = default;
  virtual void Apply(SemanticsUpdate update) = 0;
};

class TreeTarget final : public Target {
 public:
  void Apply(SemanticsUpdate update) override {
    auto changes = tree_.Apply(std::move(update));
    benchmark::DoNotOptimize(changes);
  }

 private:
  SemanticsTree tree_;
};

class AtkTarget final : public Target {
 public:
  explicit AtkTarget(std::unique_ptr<AccessibilityAdapter> adapter) : adapter_(std::move(adapter)) {}
  void Apply(SemanticsUpdate update) override {
    adapter_->Apply(std::move(update));
    // What the main loop runs next: the bridge's messages go out.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

 private:
  std::unique_ptr<AccessibilityAdapter> adapter_;
};

enum class Through { kTree, kAtk, kAtSpi };

// ATK has one root per process, so one adapter lives at a time; it stays
// from one benchmark to the next of the same kind (the bridge once started).
std::unique_ptr<Target>& Current(Through through, std::string* error) {
  static Through kind = Through::kTree;
  static std::unique_ptr<Target> adapter;
  static std::unique_ptr<Target> tree;
  if (through == Through::kTree) {
    tree = std::make_unique<TreeTarget>();
    return tree;
  }
  if (adapter && kind == through) return adapter;
  adapter.reset();
  kind = through;
  AccessibilityHost host;
  host.app_name = "semantics_bench";
  host.window_frame = [] { return WindowFrame{0, 0, 800, 600, 1.0}; };
  host.dispatch = [](int32_t, SemanticsAction) {};
  auto bridge = through == Through::kAtSpi ? AtSpiBridge::kStart : AtSpiBridge::kNone;
  if (bridge == AtSpiBridge::kStart && !std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
      !std::getenv("AT_SPI_BUS_ADDRESS")) {
    *error = "no session bus (run under dbus-run-session)";
    return adapter;
  }
  auto started = StartAtkAdapter(std::move(host), bridge);
  if (!started) {
    *error = started.error().message();
    return adapter;
  }
  adapter = std::make_unique<AtkTarget>(std::move(started.value()));
  return adapter;
}

void PerNode(benchmark::State& state, int64_t nodes) {
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void SiblingsAdded(benchmark::State& state, Through through) {
  std::string error;
  auto& target = Current(through, &error);
  if (!target) return state.SkipWithError(error.c_str());
  auto count = static_cast<int32_t>(state.range(0));
  target->Apply(EmptyRoot());
  target->Apply(Siblings(count));
  target->Apply(EmptyRoot());
  for (auto _ : state) {
    state.PauseTiming();
    SemanticsUpdate update = Siblings(count);
    state.ResumeTiming();
    target->Apply(std::move(update));
    state.PauseTiming();
    target->Apply(EmptyRoot());
    state.ResumeTiming();
  }
  PerNode(state, count);
}

void ChainAdded(benchmark::State& state, Through through) {
  std::string error;
  auto& target = Current(through, &error);
  if (!target) return state.SkipWithError(error.c_str());
  auto depth = static_cast<int32_t>(state.range(0));
  target->Apply(EmptyRoot());
  target->Apply(Chain(depth, "node"));
  target->Apply(EmptyRoot());
  for (auto _ : state) {
    state.PauseTiming();
    SemanticsUpdate update = Chain(depth, "node");
    state.ResumeTiming();
    target->Apply(std::move(update));
    state.PauseTiming();
    target->Apply(EmptyRoot());
    state.ResumeTiming();
  }
  PerNode(state, depth);
}

// Every node of the chain in the update, each with a new label.
void ChainRelabelled(benchmark::State& state, Through through) {
  std::string error;
  auto& target = Current(through, &error);
  if (!target) return state.SkipWithError(error.c_str());
  auto depth = static_cast<int32_t>(state.range(0));
  target->Apply(EmptyRoot());
  target->Apply(Chain(depth, "node"));
  target->Apply(Chain(depth, "warm"));
  bool odd = false;
  for (auto _ : state) {
    state.PauseTiming();
    odd = !odd;
    SemanticsUpdate update = Chain(depth, odd ? "relabelled" : "node");
    state.ResumeTiming();
    target->Apply(std::move(update));
  }
  target->Apply(EmptyRoot());  // after the timed loop
  PerNode(state, depth);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(SiblingsAdded, Tree, Through::kTree)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainAdded, Tree, Through::kTree)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainRelabelled, Tree, Through::kTree)->Apply(Sizes);
BENCHMARK_CAPTURE(SiblingsAdded, Atk, Through::kAtk)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainAdded, Atk, Through::kAtk)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainRelabelled, Atk, Through::kAtk)->Apply(Sizes);
BENCHMARK_CAPTURE(SiblingsAdded, AtSpi, Through::kAtSpi)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainAdded, AtSpi, Through::kAtSpi)->Apply(Sizes);
BENCHMARK_CAPTURE(ChainRelabelled, AtSpi, Through::kAtSpi)->Apply(Sizes);

}  // namespace
}  // namespace rumo
