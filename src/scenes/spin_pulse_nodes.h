// SpinNode and PulseNode: the two animated transforms of the icosahedron cluster. A SpinNode
// turns its children at a speed that surges on a sine; a PulseNode pushes them out along its
// translation and back on a sine whose amplitude the owning scene can change. Main thread, GL
// context current while rendering.
#pragma once
#include "scene/transform_node.h"

class SpinNode : public Node {
 public:
  // Axis, speeds in degrees per second, phase and period in seconds.
  SpinNode(float inAxisX, float inAxisY, float inAxisZ, float inBaseSpeed, float inAmplitude, float inPhase, float inPeriod)
      : amplitude(inAmplitude), axisX(inAxisX), axisY(inAxisY), axisZ(inAxisZ), baseSpeed(inBaseSpeed), phase(inPhase),
        period(inPeriod) {}
  // Push, rotate by angleAt(t) about the axis, children with t, pop.
  void render(float t) override;
  const char* className() const override { return "SpinNode"; }
  bool drawsWithKnownBounds() const override { return true; }
  std::string describe() const override;
  // t x (amplitude x sin((phase + t) / period) + baseSpeed) degrees (radians in the sine).
  float angleAt(float t) const;

  float amplitude;
  float axisX, axisY, axisZ;
  float baseSpeed;
  float phase;
  float period;
};

// A translate node whose translation is scaled by s = a x sin((phase + t) / period) + a, with a
// read from *amplitudeSource every frame (0 to 2a times the translation; none with a null source).
class PulseNode : public TransformNode {
 public:
  PulseNode(float inX, float inY, float inZ, float inPhase, float inPeriod, const float* inAmplitudeSource)
      : TransformNode(inX, inY, inZ), phase(inPhase), period(inPeriod), amplitudeSource(inAmplitudeSource) {}
  // Push, translate by scaleAt(t) x (x, y, z), the translate node's rotation, children, pop.
  void render(float t) override;
  const char* className() const override { return "PulseNode"; }
  std::string describe() const override;
  float scaleAt(float t) const;

  float phase;
  float period;
  const float* amplitudeSource;
};
