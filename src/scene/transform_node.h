// TransformNode: a translation plus a rotation that turns steadily with time, around its
// children. Main thread, GL context current while rendering.
#pragma once
#include "scene/node.h"

class TransformNode : public Node {
 public:
  // Translation and rotation axis in x, y, z order; `angle` in degrees at time 0, `spin` in
  // degrees per second.
  TransformNode(float inX, float inY, float inZ, float inAxisX, float inAxisY, float inAxisZ, float inAngle, float inSpin)
      : z(inZ), y(inY), x(inX), axisZ(inAxisZ), axisY(inAxisY), axisX(inAxisX), angle(inAngle), spin(inSpin) {}
  // Translation only: axis (0, 1, 0), no turn.
  TransformNode(float inX, float inY, float inZ) : TransformNode(inX, inY, inZ, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f) {}
  // Push, translate, rotate by spin * t + angle degrees, render the children with t, pop.
  void render(float t) override;
  const char* className() const override { return "TransformNode"; }
  bool drawsWithKnownBounds() const override { return true; }
  std::string describe() const override;

  float z, y, x;
  float axisZ, axisY, axisX;
  float angle;
  float spin;
};
