// The allocator's thresholds for returning memory to the system (glibc's mallopt).
#include "platform/memory.h"

#include <malloc.h>

namespace platform {
void keepFreedMemoryForReuse() {
  // Blocks up to 32 MiB come from the heap rather than from their own mapping, and the heap's
  // top is given back only once 64 MiB of it are free.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
}  // namespace platform
