// TransformNode rendering: modelview push, translate, rotate, children, pop.
#include "scene/transform_node.h"
#include <cstdio>

#include <GL/gl.h>

// Translates before rotating, so the children turn about the translated point and not the parent's
// origin. The angle is worked out afresh from t with nothing accumulated: spin 90 and angle 10
// give 190 degrees at t = 2, whatever was drawn before.
void TransformNode::render(float t) {
  glPushMatrix();
  glTranslatef(x, y, z);
  float degrees = spin * t + angle;
  glRotatef(degrees, axisX, axisY, axisZ);
  renderChildren(t);
  glPopMatrix();
}

std::string TransformNode::describe() const {
  char text[160];
  if (angle == 0.0f && spin == 0.0f) {
    std::snprintf(text, sizeof text, "at (%g, %g, %g)", double(x), double(y), double(z));
  } else {
    std::snprintf(text, sizeof text, "at (%g, %g, %g), turned %g deg, spinning %g deg/s about (%g, %g, %g)", double(x),
                  double(y), double(z), double(angle), double(spin), double(axisX), double(axisY), double(axisZ));
  }
  return text;
}
