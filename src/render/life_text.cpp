// LifeTextNode: dot states over a Life grid and their drawing.
#include "render/life_text.h"
#include <cstdio>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "core/heap.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"

LifeTextNode::LifeTextNode(LifeGridNode* inGrid, int inColumnOffset, int inRowOffset, const char* inText, float inStartTime,
                           float inJoinTime)
    : DotTextNode(inText, inGrid->program, inGrid->cellWidth, inGrid->cellHeight, false),
      startTime(inStartTime),
      joinTime(inJoinTime),
      columnOffset(inColumnOffset),
      rowOffset(inRowOffset),
      grid(inGrid) {
  dotStateCount = 64 * int(inText ? std::strlen(inText) : 0);
  dotStates = core::heapZeroedArray<std::uint8_t>(std::size_t(dotStateCount) + 1);
}

LifeTextNode::~LifeTextNode() { core::heapFree(dotStates); }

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

namespace {
// Stretches of a generation shorter than this are rounding slivers (a join time that falls a few
// microseconds into a generation): no frame of continuous play lands on them.
constexpr double kSliver = 0.001;
}  // namespace

int LifeTextNode::stepOf(float t) const { return 2 * int(t / grid->period) + (t < joinTime ? 0 : 1); }

void LifeTextNode::catchUp(float t) {
  if (!(t > startTime) || !grid || !(grid->period > 0.0f)) return;
  if (sampledStep_ >= 0 && t < lastTime_) {
    // Back in time: the states start again from startTime.
    std::memset(dotStates, 0, std::size_t(dotStateCount));
    sampledStep_ = -1;
  }
  const int current = stepOf(t);
  const double period = grid->period;
  // The first step continuous play samples is the one just after startTime.
  int first = 2 * int(startTime / grid->period) + (startTime < joinTime ? 0 : 1);
  if (sampledStep_ >= 0) first = std::max(first, sampledStep_ + 1);
  for (int step = std::max(first, 0); step < current; ++step) {
    const int g = step / 2;
    const bool gathering = step % 2 == 0;
    // The stretch of generation g in this mode, after startTime and before t.
    double from = std::max(double(g) * period, double(startTime));
    double to = std::min(double(g + 1) * period, double(t));
    if (gathering)
      to = std::min(to, double(joinTime));
    else
      from = std::max(from, double(joinTime));
    if (!(to - from > kSliver)) continue;
    if (!grid->advanceTo(g)) continue;
    sampleGeneration(grid->planeOf(g), gathering, [](int, int, float) {});
  }
  // The frame's own generation, wherever the replay (or the lack of a grid render) left the grid.
  const int g = int(t / grid->period);
  if (g >= 0 && (g >= grid->generation || g < grid->generation - (grid->layerCount - 1))) grid->advanceTo(g);
  sampledStep_ = std::max(sampledStep_, current - 1);
  lastTime_ = t;
}

std::string LifeTextNode::describe() const {
  char line[160];
  std::snprintf(line, sizeof line, "\"%s\" at column %d, row %d; gathers %g to %g s", text ? text : "", columnOffset,
                rowOffset, double(startTime), double(joinTime));
  return line;
}
