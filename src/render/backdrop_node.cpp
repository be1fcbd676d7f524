// BackdropNode rendering: one or two full-width quads in the unit 2-D projection; the attribute
// stack restores depth test, lighting and blending afterwards.
#include "render/backdrop_node.h"

#include <GL/gl.h>

#include "render/overlay.h"

// Draws the lower band from 0 to split and, when split is below 1, the upper band from there to 1:
// a split of 0.4 gives them 40 and 60 percent of the height. Each quad sends its bottom corners
// first, so a colour change halfway makes the vertical gradient.
void BackdropNode::render(float) {
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  pushOrtho2D(1, 1);
  glColor4fv(lowerColour->rgba());
  glBegin(GL_QUADS);
  glTexCoord2i(0, 0);
  glVertex3f(0.0f, 0.0f, 13000.01f);
  glTexCoord2i(1, 0);
  glVertex3f(1.0f, 0.0f, 13000.0f);
  if (gradient) glColor4fv(lowerTopColour->rgba());
  glTexCoord2i(1, 1);
  glVertex3f(1.0f, split, 13000.01f);
  glTexCoord2i(0, 1);
  glVertex3f(0.0f, split, 13000.01f);
  glEnd();
  if (split < 1.0f) {
    glColor4fv(upperColour->rgba());
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex3f(0.0f, split, 13000.01f);
    glTexCoord2i(1, 0);
    glVertex3f(1.0f, split, 13000.0f);
    if (gradient) glColor4fv(upperTopColour->rgba());
    glTexCoord2i(1, 1);
    glVertex3f(1.0f, 1.0f, 13000.01f);
    glTexCoord2i(0, 1);
    glVertex3f(0.0f, 1.0f, 13000.01f);
    glEnd();
  }
  // Matrices are not part of the attribute stack, so the projection needs its own pop.
  popOrtho2D();
  glPopAttrib();
}
