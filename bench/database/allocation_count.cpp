// Replaces the global operator new and delete of the benchmark's process.
// A file of its own, so that the compiler does not pair a call of the
// replaced operator new with the free() behind it.
#include "bench/database/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace rumo::bench {

int64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace rumo::bench
