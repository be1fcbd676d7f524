// Node: base of every scene-graph object (reference count, once-only prepare, ordered children),
// and TimeWindowNode, which confines its children to a span of show time. Main thread only.
// GL state: each drawable sets what it needs; the frame set-up switches blending and the depth
// test back on and sets the clear colour every frame. A node that leaves state behind that a
// later node may meet says so in its header.
#pragma once
#include <cstddef>
#include <string>

// Ordered, growable array of child pointers; grows to 1, 6, 11, ... slots, zero-filled.
class Node;

struct ChildList {
  int capacity = 0;
  Node** items = nullptr;
  int count = 0;
};

class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node();
  // Lowers the reference count; destroys the node when it reaches 0 or below.
  virtual void release();
  // Base behaviour: renders every child in order with the same time.
  virtual void render(float time);
  // Base behaviour: once only, marks the node prepared, then prepares every child in order.
  virtual void prepare();

  // The earliest show time from which every frame has to be drawn, in order, for the frame at
  // `time` to come out as in one continuous run (a render that starts part-way, such as one span
  // of a video, draws those frames first). `time` itself when the frame depends on nothing older
  // than the frame before it. Base behaviour: the earliest of the children's.
  virtual float continuousFrom(float time) const;
  // True when the node draws nothing itself, or reports what it draws to the content bounds
  // (render/content_bounds.h); its children answer for themselves. Base: false (a drawable).
  virtual bool drawsWithKnownBounds() const { return false; }

  // Appends a child, raises its reference count and returns it.
  Node* addChild(Node* child);
  // Releases every child in order and frees the array; the list is empty afterwards
  // (count and capacity 0), so a later addChild starts a fresh array.
  void releaseChildren();

  int refCount() const { return refCount_; }
  bool prepared() const { return prepared_; }
  const ChildList& children() const { return children_; }
  // A short class name and the node's own settings, for --dump-tree.
  virtual const char* className() const { return "Node"; }
  virtual std::string describe() const { return ""; }

  // Every node lives on the private heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

 protected:
  void renderChildren(float time);
  bool prepared_ = false;

 private:
  int refCount_ = 0;
  ChildList children_;
};

// Renders its children only strictly inside (start, end); with `relative` at time - start.
class TimeWindowNode : public Node {
 public:
  TimeWindowNode(float inStart, float inEnd, bool inRelative) : start(inStart), end(inEnd), relative(inRelative) {}
  void render(float time) override;
  const char* className() const override { return "TimeWindowNode"; }
  std::string describe() const override;
  // True when the window is open at this time (strict at both ends).
  bool isOpen(float time) const { return start < time && time < end; }
  float continuousFrom(float time) const override;

  float start;
  float end;
  bool relative;
};

// Writes the tree below `node` as indented lines: class, settings, children.
std::string dumpTree(const Node& node);
