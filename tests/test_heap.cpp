// The counting heap: typed objects and arrays built and freed on it, and the live-block count
// that the leak checks of the scene and render tests rely on. No GL.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/heap.h"

namespace {
struct Record {
  float r, g, b, a, extra;
};

// Counts constructions and destructions; throws from its constructor on request.
struct Tracked {
  static int alive;
  int value;
  explicit Tracked(int v, bool fail = false) : value(v) {
    if (fail) throw std::runtime_error("constructor failed");
    ++alive;
  }
  ~Tracked() { --alive; }
};
int Tracked::alive = 0;
}  // namespace

TEST(CountingHeap, ObjectsAreBuiltAndDestroyedAndEachHoldsOneBlock) {
  const long before = core::heapLiveBlocks();
  Tracked* t = core::heapNew<Tracked>(7);
  EXPECT_EQ(t->value, 7);
  EXPECT_EQ(Tracked::alive, 1);
  Record* plain = core::heapNew<Record>();  // a plain struct starts as zeros
  Record* filled = core::heapNew<Record>(0.25f, 0.5f, 0.75f, 1.0f, 2.0f);
  Record* copy = core::heapNew<Record>(*filled);
  EXPECT_EQ(core::heapLiveBlocks(), before + 4);
  EXPECT_EQ(plain->r + plain->g + plain->b + plain->a + plain->extra, 0.0f);
  EXPECT_EQ(filled->b, 0.75f);
  EXPECT_EQ(copy->extra, 2.0f);
  core::heapDelete(t);
  core::heapDelete(plain);
  core::heapDelete(filled);
  core::heapDelete(copy);
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(core::heapLiveBlocks(), before);
  core::heapDelete(static_cast<Tracked*>(nullptr));
  core::heapFree(nullptr);
  EXPECT_EQ(core::heapLiveBlocks(), before);
}

TEST(CountingHeap, AThrowingConstructorLeavesNoBlock) {
  const long before = core::heapLiveBlocks();
  EXPECT_THROW(core::heapNew<Tracked>(1, true), std::runtime_error);
  EXPECT_EQ(core::heapLiveBlocks(), before);
  EXPECT_EQ(Tracked::alive, 0);
}

// Growing keeps every element, zeroes the new ones and stays one block; a null array grows into a
// zeroed one (how child lists and keyframe lists start).
TEST(CountingHeap, GrownArraysKeepTheirElementsAndZeroTheTail) {
  const long before = core::heapLiveBlocks();
  std::uint32_t* zeroed = core::heapZeroedArray<std::uint32_t>(64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0u) << i;
  std::int32_t* a = core::heapArray<std::int32_t>(3);
  for (int i = 0; i < 3; ++i) a[i] = -1 - i;
  EXPECT_EQ(core::heapLiveBlocks(), before + 2);
  struct Step {
    std::size_t from, to;
  } steps[] = {{3, 8}, {8, 1000}, {1000, 1001}, {1001, 4}};
  for (const Step& s : steps) {
    a = core::heapGrowArray(a, s.from, s.to);
    for (std::size_t i = 0; i < s.to; ++i)
      EXPECT_EQ(a[i], i < 3 ? -1 - int(i) : 0) << "grown from " << s.from << " to " << s.to << ", element " << i;
    EXPECT_EQ(core::heapLiveBlocks(), before + 2);
  }
  float(*fresh)[3] = core::heapGrowArray<float[3]>(nullptr, 0, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh[i][0] + fresh[i][1] + fresh[i][2], 0.0f) << i;
  EXPECT_EQ(core::heapLiveBlocks(), before + 3);
  core::heapFree(fresh);
  core::heapFree(a);
  core::heapFree(zeroed);
  EXPECT_EQ(core::heapLiveBlocks(), before);
}

// The audio and main threads both allocate: the count must not lose updates.
TEST(CountingHeap, TheCountStaysExactAcrossThreads) {
  const long before = core::heapLiveBlocks();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) core::heapFree(core::heapAllocate(16));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(core::heapLiveBlocks(), before);
}
