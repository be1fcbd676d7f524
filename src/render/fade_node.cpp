// FadeNode rendering: children at relative time, then a blended full-screen quad.
#include "render/fade_node.h"

#include <GL/gl.h>

#include "render/overlay.h"

// Runs the children on time counted from the window's start, then covers them with a quad whose
// grey and alpha overlayAt derives from the unshifted show time.
bool FadeNode::overlayAt(float t, float* grey, float* alpha) const {
  if (!isOpen(t)) return false;
  float f = fadeDuration;
  // With start 10 and a fade of 2, t = 10.5 gives alpha (12 - 10.5) / 2 = 0.75. A zero fade enters
  // neither branch inside the window, so nothing divides by zero.
  if (t < start + f) {
    *grey = 1.0f;
    *alpha = (start + f - t) / f;
    return true;
  }
  if (t > end - f) {
    *grey = 0.0f;
    *alpha = 1.0f - (end - t) / f;
    return true;
  }
  return false;
}

void FadeNode::render(float t) {
  if (!isOpen(t)) return;
  renderChildren(t - start);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float grey = 0.0f, alpha = 0.0f;
  if (!overlayAt(t, &grey, &alpha)) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    return;
  }
  glColor4f(grey, grey, grey, alpha);
  pushOrtho2D(1, 1);
  glBegin(GL_QUADS);
  glTexCoord2i(1, 0);
  glVertex3f(1.0f, 0.0f, 2.0f);
  glTexCoord2i(1, 1);
  glVertex3f(1.0f, 1.0f, 2.0f);
  glTexCoord2i(0, 1);
  glVertex3f(0.0f, 1.0f, 2.0f);
  glTexCoord2i(0, 0);
  glVertex3f(0.0f, 0.0f, 2.0f);
  glEnd();
  popOrtho2D();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}
