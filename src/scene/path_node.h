// PathNode: moves its children along a uniform Catmull-Rom curve through keyframes, driven by
// the render time or by a time its owner writes. Main thread, GL context current while rendering.
// A path needs at least two keyframes: prepare() throws std::logic_error otherwise.
#pragma once
#include "scene/node.h"

struct Keyframe {
  float x, y, z;
  float time;  // seconds
};

class PathNode : public Node {
 public:
  // With `external` set the owner writes curveTime before each render; otherwise render sets it.
  explicit PathNode(bool inExternal) : external(inExternal) {}
  ~PathNode() override;

  // Checks the keyframes (at least two), then the base prepare.
  void prepare() override;
  // Translates to the curve's position at curveTime and renders the children with t.
  void render(float t) override;
  const char* className() const override { return "PathNode"; }
  bool drawsWithKnownBounds() const override { return true; }
  std::string describe() const override;

  // Appends a keyframe; the array grows by exactly one entry on the private heap.
  void addKeyframe(float x, float y, float z, float time);
  // The curve's position at time `at`. Where the segment's two keys have the same time (before
  // the first key, or a single key) it is the segment's first key; with no key, the origin.
  void positionAt(float at, float out[3]) const;

  bool external;
  float curveTime = 0.0f;
  Keyframe* keys = nullptr;
  int keyCount = 0;
};
