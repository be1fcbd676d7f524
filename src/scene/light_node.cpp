// LightNode rendering: light position, colours and the light-model ambient.
#include "scene/light_node.h"

#include <GL/gl.h>

// Re-sends the light's state on every render before drawing the children, so a change to the
// records or to enabled shows on the next frame. Nothing is undone afterwards, so nodes rendered
// later meet the same light.
LightNode::LightNode(int index)
    : position(&ownPosition_), colour(&ownColour_), light(GL_LIGHT0 + index), enabled(true) {}

void LightNode::render(float t) {
  GLenum id = GLenum(light);
  if (enabled) {
    glLightfv(id, GL_POSITION, position->rgba());
    glLightfv(id, GL_DIFFUSE, colour->rgba());
    glLightfv(id, GL_SPECULAR, colour->rgba());
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(id);
  } else {
    glDisable(id);
  }
  renderChildren(t);
}
