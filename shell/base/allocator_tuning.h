// Allocator settings for a process that serves channel calls.
#pragma once

namespace rumo {

// Channel calls build and drop value trees and encoded messages of a few
// megabytes on short-lived tasks. With the C library's defaults every such
// free returns memory to the system and the next call faults it back in,
// which costs more than the work itself. Keeping up to 8 MiB of freed memory
// per arena, and serving blocks below 8 MiB from the heap, avoids that for
// the price of a bounded amount of retained memory.
void TuneAllocatorForChannelTraffic();

}  // namespace rumo
