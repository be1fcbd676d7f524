// Node child lists, reference counting, prepare-once, time windows and the fixed-seed generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/heap.h"
#include "scene/app_context.h"
#include "scene/node.h"

namespace {
// Records every render and prepare, and its own destruction.
struct Probe : Node {
  explicit Probe(std::vector<float>* inRenders = nullptr, int* inPrepares = nullptr, int* inDestroyed = nullptr)
      : renders(inRenders), prepares(inPrepares), destroyed(inDestroyed) {}
  // Counting through the caller's pointer keeps the tally readable after the probe itself is gone.
  ~Probe() override {
    if (destroyed) ++*destroyed;
  }
  // The time is noted before Node::render passes the call on to the children, so a parent's entry
  // comes ahead of theirs.
  void render(float t) override {
    if (renders) renders->push_back(t);
    Node::render(t);
  }
  void prepare() override {
    // Without this guard a node reached through two parents would be counted twice. Probe sets no
    // flag itself; it relies on Node::prepare to make prepared() true.
    if (prepared()) return;
    if (prepares) ++*prepares;
    Node::prepare();
  }
  // All three pointers may be null and are not owned; what they point to must outlive the probe,
  // since the destructor still writes through destroyed.
  std::vector<float>* renders;
  int* prepares;
  int* destroyed;
};
}  // namespace

TEST(ChildList, GrowsToOneSixElevenAndKeepsOrder) {
  Node* parent = new Node();
  std::vector<float> order;
  // Entry i is the capacity after child i + 1. A full list grows from 0 to 1, then by five: child
  // 2 finds 1 slot full and gets 6, child 7 gets 11, child 12 gets 16.
  const int expected[] = {1, 6, 6, 6, 6, 6, 11, 11, 11, 11, 11, 16};
  for (int i = 0; i < 12; ++i) {
    parent->addChild(new Node());
    EXPECT_EQ(parent->children().capacity, expected[i]) << "after child " << i + 1;
    EXPECT_EQ(parent->children().count, i + 1);
  }
  // The slots past count are zero-filled.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(parent->children().items[i], nullptr);
  parent->release();
}

TEST(ChildList, ReleaseChildrenEmptiesTheListAndCanRunTwice) {
  int destroyed = 0;
  Node* parent = new Node();
  parent->addChild(new Probe(nullptr, nullptr, &destroyed));
  parent->addChild(new Probe(nullptr, nullptr, &destroyed));
  parent->releaseChildren();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(parent->children().count, 0);
  EXPECT_EQ(parent->children().items, nullptr);
  parent->releaseChildren();  // nothing left: does nothing
  parent->addChild(new Probe(nullptr, nullptr, &destroyed));  // a fresh array after release
  EXPECT_EQ(parent->children().capacity, 1);
  parent->release();
  EXPECT_EQ(destroyed, 3);
}

TEST(ReferenceCounting, SharedChildIsDrawnPerParentPreparedOnceAndOutlivesOneParent) {
  std::vector<float> renders;
  int prepares = 0, destroyed = 0;
  Probe* shared = new Probe(&renders, &prepares, &destroyed);
  Node* root = new Node();
  Node* a = root->addChild(new Node());
  Node* b = root->addChild(new Node());
  a->addChild(shared);
  b->addChild(shared);
  EXPECT_EQ(shared->refCount(), 2);

  // A single pass already reaches the shared probe through both a and b; the second call checks
  // that a repeated pass adds nothing either.
  root->prepare();
  root->prepare();
  EXPECT_EQ(prepares, 1);
  root->render(3.5f);
  EXPECT_EQ(renders, (std::vector<float>{3.5f, 3.5f}));

  a->releaseChildren();  // one parent lets go: the child lives on
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(shared->refCount(), 1);
  root->release();  // a root never added anywhere is destroyed by one release
  EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceCounting, ReleaseAtZeroDestroysAtTwoOnlyLowers) {
  int destroyed = 0;
  Probe* lone = new Probe(nullptr, nullptr, &destroyed);
  // A new node starts at count zero and addChild raises it, so a node without a parent goes at its
  // first release.
  lone->release();
  EXPECT_EQ(destroyed, 1);
  Probe* held = new Probe(nullptr, nullptr, &destroyed);
  Node* p1 = new Node();
  Node* p2 = new Node();
  p1->addChild(held);
  p2->addChild(held);
  p1->release();  // held: 2 -> 1
  EXPECT_EQ(held->refCount(), 1);
  EXPECT_EQ(destroyed, 1);
  p2->release();  // held: 1 -> 0, destroyed
  EXPECT_EQ(destroyed, 2);
}

TEST(ReferenceCounting, TreeTeardownFreesEveryBlock) {
  // Compared with a baseline rather than zero, because other blocks may be alive already.
  long before = core::heapLiveBlocks();
  Node* root = new Node();
  // addChild returns the node it was given, so each window hangs under its own new child: 17 nodes
  // in all, with the root's list outgrowing its array twice (1, 6, 11).
  for (int i = 0; i < 8; ++i) root->addChild(new Node())->addChild(new TimeWindowNode(0, 1, false));
  root->releaseChildren();
  root->release();
  EXPECT_EQ(core::heapLiveBlocks(), before);
}

TEST(TimeWindow, StrictBoundsAndRelativeTime) {
  struct Case {
    float time;
    bool relative;
    bool draws;
    // Relative time is the time minus the window's start: 15 - 10 = 5. Where draws is false this
    // field is not read.
    float seen;
  } cases[] = {
      {15.0f, false, true, 15.0f}, {15.0f, true, true, 5.0f}, {10.0f, false, false, 0},
      {20.0f, true, false, 0},     {10.0001f, true, true, 0.0001f}, {25.0f, false, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<float> renders;
    TimeWindowNode* window = new TimeWindowNode(10.0f, 20.0f, c.relative);
    window->addChild(new Probe(&renders));
    window->render(c.time);
    // A fatal check, so that renders[0] below is not read from an empty vector.
    ASSERT_EQ(renders.size(), c.draws ? 1u : 0u) << "at " << c.time;
    if (c.draws) {
      EXPECT_NEAR(renders[0], c.seen, 1e-4f);
    }
    window->release();
  }
}

TEST(AppRandom, FirstOutputsAreMt19937WithSeed5489) {
  resetAppRandom();
  // The reference sequence of MT19937 seeded with 5489 (its 10 000th output is 4123659995).
  const std::uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (std::uint32_t v : first) EXPECT_EQ(app().mt(), v);
  // Five draws have been used up, so the count to the 10 000th starts again from the seed.
  resetAppRandom();
  for (int i = 0; i < 9999; ++i) app().mt();
  EXPECT_EQ(app().mt(), 4123659995u);
  // The generator is shared through app(), so later tests get it at the start of its sequence.
  resetAppRandom();
}
