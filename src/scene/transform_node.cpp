// TransformNode rendering: modelview push, translate, rotate, children, pop.
#include "scene/transform_node.h"

#include <GL/gl.h>

void TransformNode::render(float t) {
  glPushMatrix();
  glTranslatef(x, y, z);
  float degrees = spin * t + angle;
  glRotatef(degrees, axisX, axisY, axisZ);
  renderChildren(t);
  glPopMatrix();
}
