// Counts the allocations made through operator new, in every thread, from
// the start of the process: a count the machine's load does not skew.
// (SQLite's own allocations go through malloc and are not counted.)
#pragma once

#include <cstdint>

namespace rumo::bench {

int64_t AllocationCount();

}  // namespace rumo::bench
