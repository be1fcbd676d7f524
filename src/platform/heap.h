// The private heap every object and child array of the show comes from: a thin wrapper over
// malloc so that sanitizers and leak checkers see every block. Safe from any thread.
#pragma once
#include <cstddef>

namespace platform {
void* heapAllocate(std::size_t size);
void* heapAllocateZeroed(std::size_t size);
// Grows (or shrinks) a block; bytes past oldSize up to newSize are zero-filled.
void* heapReallocateZeroed(void* p, std::size_t oldSize, std::size_t newSize);
void heapFree(void* p);
// Blocks handed out and not yet freed (for tests and teardown checks).
long heapLiveBlocks();
}  // namespace platform
