// SpinNode and PulseNode rendering.
#include "scenes/spin_pulse_nodes.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

// Both nodes compute their transform afresh from the show time t, so a seek needs no state put
// right. Each render wraps its children in a matrix push and pop, which keeps the transform from
// siblings.
float SpinNode::angleAt(float t) const {
  // The whole sum is multiplied by t, so the swing grows: amplitude 10 gives up to 10 degrees at t
  // = 1, 600 at t = 60.
  return t * (amplitude * std::sin((phase + t) / period) + baseSpeed);
}

void SpinNode::render(float t) {
  glPushMatrix();
  glRotatef(angleAt(t), axisX, axisY, axisZ);
  renderChildren(t);
  glPopMatrix();
}

std::string SpinNode::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "axis (%g, %g, %g) speed %g amplitude %g phase %g period %g", axisX, axisY,
                axisZ, baseSpeed, amplitude, phase, period);
  return text;
}

float PulseNode::scaleAt(float t) const {
  if (!amplitudeSource) return 0.0f;
  const float a = *amplitudeSource;
  return a * std::sin((phase + t) / period) + a;
}

void PulseNode::render(float t) {
  const float s = scaleAt(t);
  glPushMatrix();
  // Translating before rotating makes the children turn about the displaced point instead of
  // orbiting the origin.
  glTranslatef(s * x, s * y, s * z);
  glRotatef(spin * t + angle, axisX, axisY, axisZ);
  renderChildren(t);
  glPopMatrix();
}

std::string PulseNode::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "direction (%g, %g, %g) phase %g period %g", x, y, z, phase, period);
  return text;
}
