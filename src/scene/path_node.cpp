// PathNode: keyframe list, segment search and the uniform Catmull-Rom evaluation.
#include "scene/path_node.h"
#include <cstdio>

#include <GL/gl.h>

#include <stdexcept>
#include <string>

#include "core/heap.h"

// Turns a time into a point by finding the segment that holds it and blending its two keys with
// their outer neighbours, then draws the children translated there. Keys are kept in the order
// they are added and the search stops at the first later one, so they must be added in ascending
// time. The node owns the key array.
PathNode::~PathNode() {
  core::heapFree(keys);
  keys = nullptr;
  keyCount = 0;
}

void PathNode::prepare() {
  if (keyCount < 2)
    throw std::logic_error("PathNode: a path needs at least two keyframes, this one has " +
                           std::to_string(keyCount));
  Node::prepare();
}

void PathNode::addKeyframe(float x, float y, float z, float time) {
  keys = core::heapGrowArray(keys, std::size_t(keyCount), std::size_t(keyCount) + 1);
  keys[keyCount++] = Keyframe{x, y, z, time};
}

void PathNode::positionAt(float at, float out[3]) const {
  out[0] = out[1] = out[2] = 0.0f;
  if (keyCount <= 0) return;
  // With keys at 0, 2 and 5 s, time 3 stops at the third key: lower is 1 and upper is 2. Before
  // the first key both stay 0, which the zero-span case below handles.
  int lower = 0, upper = 0;
  for (int i = 0; i < keyCount; ++i) {
    if (at < keys[i].time) {
      upper = i;
      break;
    }
    lower = i;
  }
  const Keyframe& p1 = keys[lower];
  const Keyframe& p2 = keys[upper];
  // An end segment lacks an outer neighbour, so its end key is used twice: p0 equals p1 in the
  // first segment, p3 equals p2 in the last.
  const Keyframe& p0 = keys[lower > 0 ? lower - 1 : 0];
  const Keyframe& p3 = keys[upper + 1 < keyCount ? upper + 1 : keyCount - 1];
  float span = p2.time - p1.time;
  if (span == 0.0f) {
    // Same time at both ends of the segment: 0 / 0 would give NaN, stay on the first key.
    out[0] = p1.x;
    out[1] = p1.y;
    out[2] = p1.z;
    return;
  }
  float u = (at - p1.time) / span;
  float u2 = u * u;
  float u3 = u2 * u;
  const float a0[3] = {p0.x, p0.y, p0.z}, a1[3] = {p1.x, p1.y, p1.z};
  const float a2[3] = {p2.x, p2.y, p2.z}, a3[3] = {p3.x, p3.y, p3.z};
  for (int c = 0; c < 3; ++c) {
    // The curve passes through its keys: u = 0 leaves a1, and at u = 1 the terms add up to a2. For
    // values 0, 0, 10, 10 and u = 0.5 the result is 0.5 * (5 + 7.5 - 2.5) = 5.
    out[c] = 0.5f * (2.0f * a1[c] + (a2[c] - a0[c]) * u + (2.0f * a0[c] - 5.0f * a1[c] + 4.0f * a2[c] - a3[c]) * u2 +
                     (-a0[c] + 3.0f * a1[c] - 3.0f * a2[c] + a3[c]) * u3);
  }
}

void PathNode::render(float t) {
  if (!external) curveTime = t;
  float position[3];
  positionAt(curveTime, position);
  glPushMatrix();
  glTranslatef(position[0], position[1], position[2]);
  renderChildren(t);
  glPopMatrix();
}

std::string PathNode::describe() const {
  std::string text = std::to_string(keyCount) + " keyframes";
  if (keyCount > 0) {
    char span[64];
    std::snprintf(span, sizeof span, " from %g to %g s", double(keys[0].time), double(keys[keyCount - 1].time));
    text += span;
  }
  return text + (external ? ", time set by its owner" : ", time from its render");
}
