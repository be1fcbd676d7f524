// Node base behaviour, child-list growth and reference counting; TimeWindowNode.
#include "scene/node.h"

#include "platform/heap.h"

void* Node::operator new(std::size_t size) { return platform::heapAllocate(size); }
void Node::operator delete(void* p) { platform::heapFree(p); }

Node::~Node() { releaseChildren(); }

void Node::release() {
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

Node* Node::addChild(Node* child) {
  ChildList& list = children_;
  if (list.count > list.capacity - 1) {
    if (!list.items) {
      list.items = static_cast<Node**>(platform::heapAllocateZeroed(sizeof(Node*)));
      list.capacity = 1;
    } else {
      // Room for five more children, sized by the pointer size.
      std::size_t oldBytes = std::size_t(list.capacity) * sizeof(Node*);
      std::size_t newBytes = std::size_t(list.count + 5) * sizeof(Node*);
      list.items = static_cast<Node**>(platform::heapReallocateZeroed(list.items, oldBytes, newBytes));
      list.capacity = list.count + 5;
    }
  }
  list.items[list.count++] = child;
  ++child->refCount_;
  return child;
}

void Node::releaseChildren() {
  if (!children_.items) return;
  Node** items = children_.items;
  int count = children_.count;
  children_.items = nullptr;
  children_.count = 0;
  children_.capacity = 0;
  for (int i = 0; i < count; ++i) items[i]->release();
  platform::heapFree(items);
}

void TimeWindowNode::render(float time) {
  if (isOpen(time)) renderChildren(relative ? time - start : time);
}
