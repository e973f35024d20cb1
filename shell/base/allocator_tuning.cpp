#include "shell/base/allocator_tuning.h"

#include <cstddef>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rumo {

void TuneAllocatorForChannelTraffic() {
#if defined(__GLIBC__)
  constexpr int kRetained = 8 << 20;
  mallopt(M_TRIM_THRESHOLD, kRetained);
  mallopt(M_MMAP_THRESHOLD, kRetained);
#endif
}

}  // namespace rumo
