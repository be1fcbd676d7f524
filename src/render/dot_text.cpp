// DotTextNode drawing: the font's lit pixels as disc-shader quads, batched in one GL_QUADS run.
#include "render/dot_text.h"
#include "render/content_bounds.h"

#include "core/heap.h"
#include "render/dot_font.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "scene/app_context.h"

// Draws a string as one textured quad per lit font pixel, all in a single glBegin/glEnd run, with
// the program set on the node shaping the dots from each quad's 0..1 texture square. The half
// width used for centring is worked out in setText and only read in render, so a later change to
// dotWidth needs another setText call. drawDot opens a run of its own and therefore cannot be
// called between glBegin and glEnd.
void drawDot(float dotWidth, float dotHeight) {
  glBegin(GL_QUADS);
  glTexCoord2i(1, 0);
  glVertex3f(dotWidth, 0.0f, -0.01f);
  glTexCoord2i(1, 1);
  glVertex3f(dotWidth, dotHeight, -0.01f);
  glTexCoord2i(0, 1);
  glVertex3f(0.0f, dotHeight, -0.01f);
  glTexCoord2i(0, 0);
  glVertex3f(0.0f, 0.0f, -0.01f);
  glEnd();
}

DotTextNode::DotTextNode(const char* inText, ShaderProgram* inProgram, float inDotWidth, float inDotHeight, bool inCentred)
    : text(inText), dotWidth(inDotWidth), dotHeight(inDotHeight), program(inProgram), centred(inCentred) {
  ownColour_ = core::heapNew<ColourRecord>(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  colour = ownColour_;
  setText(inText);
}

// Frees the node's own record, not colour, which an owner may have pointed elsewhere.
DotTextNode::~DotTextNode() { core::heapDelete(ownColour_); }

void DotTextNode::setText(const char* newText) {
  text = newText;
  halfWidth = float(dotfont::textWidth(newText)) * dotWidth * 0.5f;
}

void DotTextNode::emitDot(float x, float y, float z) const {
  glTexCoord2i(1, 0);
  glVertex3f(x + dotWidth, y, z);
  glTexCoord2i(1, 1);
  glVertex3f(x + dotWidth, y + dotHeight, z);
  glTexCoord2i(0, 1);
  glVertex3f(x, y + dotHeight, z);
  glTexCoord2i(0, 0);
  glVertex3f(x, y, z);
}

void DotTextNode::render(float t) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (colour) glColor4fv(colour->rgba());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (texture) glBindTexture(GL_TEXTURE_2D, texture->glName);
  if (centred) glTranslatef(-halfWidth, 0.0f, 0.0f);
  if (program) {
    glext::glUseProgramObjectARB(program->handle);
    setUniform1f(*program, "inner", inner);
    setUniform1f(*program, "outer", outer);
  }
  if (gatheringContentBounds()) {
    int columns = 0;
    // The box ends at the rightmost lit column, so trailing gaps and blanks do not widen it: a
    // last dot in column 9 gives 10 dot widths. Text without dots reports nothing.
    dotfont::forEachDot(text, [&](int column, int) { columns = column + 1 > columns ? column + 1 : columns; });
    if (columns > 0) {
      const float low[3] = {0.0f, 0.0f, -0.01f};
      const float high[3] = {float(columns) * dotWidth, float(dotfont::rows) * dotHeight, -0.01f};
      reportContentBox(low, high);
    }
  }
  glBegin(GL_QUADS);
  dotfont::forEachDot(text, [&](int column, int row) { emitDot(float(column) * dotWidth, float(row) * dotHeight, -0.01f); });
  glEnd();
  if (program) glext::glUseProgramObjectARB(0);
  if (texture) glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  // Children come after the pop, so the centring shift does not move them.
  renderChildren(t);
}
