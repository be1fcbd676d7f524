// Node base behaviour, child-list growth and reference counting; TimeWindowNode.
#include "scene/node.h"

#include <cstdio>

#include "core/heap.h"

// Implements a tree with shared ownership: addChild takes a reference, release drops one, and a
// node that loses its last reference deletes itself and so releases its own children. Rendering
// and preparation pass from parent to child in list order; a node with two parents is rendered
// through both but prepared once.
void* Node::operator new(std::size_t size) { return core::heapAllocate(size); }
void Node::operator delete(void* p) { core::heapFree(p); }

Node::~Node() { releaseChildren(); }

void Node::release() {
  // A node that was never added has count 0, so a single release takes it to -1 and deletes it.
  // With two parents, the first release leaves 1 and the node lives on.
  if (--refCount_ <= 0) delete this;
}

void Node::render(float time) { renderChildren(time); }

void Node::renderChildren(float time) {
  for (int i = 0; i < children_.count; ++i) children_.items[i]->render(time);
}

void Node::prepare() {
  if (prepared_) return;
  prepared_ = true;
  for (int i = 0; i < children_.count; ++i) children_.items[i]->prepare();
}

float Node::continuousFrom(float time) const {
  float from = time;
  for (int i = 0; i < children_.count; ++i) {
    const float child = children_.items[i]->continuousFrom(time);
    if (child < from) from = child;
  }
  return from;
}

Node* Node::addChild(Node* child) {
  ChildList& list = children_;
  // True when the array is full. The second child finds 1 > 0 and grows it to 1 + 5 = 6 slots,
  // enough until the seventh.
  if (list.count > list.capacity - 1) {
    if (!list.items) {
      list.items = core::heapZeroedArray<Node*>(1);
      list.capacity = 1;
    } else {
      // Room for five more children, sized by the pointer size.
      list.items = core::heapGrowArray(list.items, std::size_t(list.capacity), std::size_t(list.count) + 5);
      list.capacity = list.count + 5;
    }
  }
  list.items[list.count++] = child;
  ++child->refCount_;
  return child;
}

void Node::releaseChildren() {
  if (!children_.items) return;
  // The list is detached before the first release, so anything that looks at this node while a
  // child is being destroyed finds an empty list, not dangling pointers.
  Node** items = children_.items;
  int count = children_.count;
  children_.items = nullptr;
  children_.count = 0;
  children_.capacity = 0;
  for (int i = 0; i < count; ++i) items[i]->release();
  core::heapFree(items);
}

void TimeWindowNode::render(float time) {
  if (isOpen(time)) renderChildren(relative ? time - start : time);
}

float TimeWindowNode::continuousFrom(float time) const {
  // Relative children think in window time, so the question is shifted in and the answer back:
  // with start 10, time 12 asks them about 2, and an answer of 0.5 becomes 10.5.
  return relative ? Node::continuousFrom(time - start) + start : Node::continuousFrom(time);
}

std::string TimeWindowNode::describe() const {
  char text[96];
  std::snprintf(text, sizeof text, "window %.6f to %.6f s, %s time", double(start), double(end),
                relative ? "window-relative" : "absolute");
  return text;
}

namespace {
void dumpInto(const Node& node, int depth, std::string& out) {
  out.append(std::size_t(depth) * 2, ' ');
  out += node.className();
  std::string detail = node.describe();
  if (!detail.empty()) out += " (" + detail + ")";
  if (node.refCount() > 1) out += " [shared by " + std::to_string(node.refCount()) + " parents]";
  out += '\n';
  const ChildList& list = node.children();
  for (int i = 0; i < list.count; ++i) dumpInto(*list.items[i], depth + 1, out);
}
}  // namespace

std::string dumpTree(const Node& node) {
  std::string out;
  dumpInto(node, 0, out);
  return out;
}
