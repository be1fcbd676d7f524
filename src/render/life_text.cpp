// LifeTextNode: dot states over a Life grid and their drawing.
#include "render/life_text.h"
#include <cstdio>

#include <GL/gl.h>

#include <cstring>

#include "platform/heap.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"

LifeTextNode::LifeTextNode(LifeGridNode* grid, int columnOffset, int rowOffset, const char* text, float startTime,
                           float joinTime)
    : DotTextNode(text, grid->program, grid->cellWidth, grid->cellHeight, false),
      startTime(startTime),
      joinTime(joinTime),
      columnOffset(columnOffset),
      rowOffset(rowOffset),
      grid(grid) {
  dotStateCount = 64 * int(text ? std::strlen(text) : 0);
  dotStates = static_cast<std::uint8_t*>(platform::heapAllocateZeroed(std::size_t(dotStateCount) + 1));
}

LifeTextNode::~LifeTextNode() { platform::heapFree(dotStates); }

void LifeTextNode::render(float t) {
  if (t > startTime) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(float(columnOffset) * grid->cellWidth, float(rowOffset) * grid->cellHeight, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The program keeps the "inner" and "outer" values last loaded into it (the grid's rings).
    if (program) glext::glUseProgramObjectARB(program->handle);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    updateDots(t, [&](int k, int r, float z) { emitDot(float(k) * dotWidth, float(r) * dotHeight, z); });
    glEnd();
    glPopMatrix();
    if (program) glext::glUseProgramObjectARB(0);
  }
  renderChildren(t);
}

std::string LifeTextNode::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "\"%s\" at column %d, row %d; gathers %g to %g s", this->text ? this->text : "",
                columnOffset, rowOffset, double(startTime), double(joinTime));
  return text;
}
