// The counting heap every object and array of the show comes from: malloc and free with a count of
// the live blocks, so that sanitizers see every block and tests can check that a scene built and
// released leaves nothing behind. Safe from any thread. Blocks are aligned as malloc aligns them.
#pragma once
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace core {

// Raw blocks (a size of 0 still gives a block). Every allocation throws std::bad_alloc on failure.
void* heapAllocate(std::size_t size);
void* heapAllocateZeroed(std::size_t size);
// Grows (or shrinks) a block; bytes past oldSize up to newSize are zero-filled. A null block is a
// new zeroed one. The live-block count does not change.
void* heapReallocateZeroed(void* p, std::size_t oldSize, std::size_t newSize);
// Null does nothing.
void heapFree(void* p);
// Blocks handed out and not yet freed (for tests and teardown checks).
long heapLiveBlocks();

// One object in its own block: T(args...), or T{args...} for an aggregate (a colour record), so
// heapNew<T>() of a plain struct is all zeros. If the constructor throws, the block is freed.
template <typename T, typename... Args>
T* heapNew(Args&&... args) {
  void* p = heapAllocate(sizeof(T));
  try {
    if constexpr (std::is_aggregate_v<T>)
      return new (p) T{std::forward<Args>(args)...};
    else
      return new (p) T(std::forward<Args>(args)...);
  } catch (...) {
    heapFree(p);
    throw;
  }
}

// Destroys and frees an object of heapNew, through a pointer of its own type (or of a base whose
// subobject starts the block: single inheritance). Null does nothing.
template <typename T>
void heapDelete(T* p) {
  if (!p) return;
  p->~T();
  heapFree(p);
}

// Arrays of plain elements (numbers, pointers, plain structs), freed with heapFree.
// `count` elements with unset contents (the caller fills them before reading).
template <typename T>
T* heapArray(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain elements only");
  return static_cast<T*>(heapAllocate(count * sizeof(T)));
}
// `count` zeroed elements.
template <typename T>
T* heapZeroedArray(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain elements only");
  return static_cast<T*>(heapAllocateZeroed(count * sizeof(T)));
}
// The array resized from oldCount to newCount elements (it may move); elements past oldCount are
// zeroed. A null array is a new zeroed one.
template <typename T>
T* heapGrowArray(T* p, std::size_t oldCount, std::size_t newCount) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain elements only");
  return static_cast<T*>(heapReallocateZeroed(p, oldCount * sizeof(T), newCount * sizeof(T)));
}

}  // namespace core
