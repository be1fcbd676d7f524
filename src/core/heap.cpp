// The counting heap over malloc/free, with an atomic live-block count (any thread).
#include "core/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace core {
namespace {
// Goes up only after an allocation has succeeded and down once per non-null free, so a failed
// allocation leaves it unchanged.
std::atomic<long> liveBlocks{0};
}

void* heapAllocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++liveBlocks;
  return p;
}

void* heapAllocateZeroed(std::size_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++liveBlocks;
  return p;
}

void* heapReallocateZeroed(void* p, std::size_t oldSize, std::size_t newSize) {
  if (!p) return heapAllocateZeroed(newSize);
  // A request for 0 bytes becomes 1, because realloc with size 0 may free the block and return
  // null.
  void* q = std::realloc(p, newSize ? newSize : 1);
  // On failure realloc leaves the old block intact, so the caller still owns p and it stays
  // counted.
  if (!q) throw std::bad_alloc();
  if (newSize > oldSize) std::memset(static_cast<char*>(q) + oldSize, 0, newSize - oldSize);
  return q;
}

void heapFree(void* p) {
  if (!p) return;
  --liveBlocks;
  std::free(p);
}

long heapLiveBlocks() { return liveBlocks.load(); }
}  // namespace core
