// LifeGridNode: the automaton step, advancing (and replaying after a jump back), the claim
// search for sliding cells, and the batched drawing of the cell squares.
#include "render/life_grid.h"
#include <cstdio>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/heap.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"
#include "scene/app_context.h"

namespace {
// Real moves are dx + 4 * dy, from -5 to 5, so 127 cannot be mistaken for one.
constexpr std::int8_t kNoMove = 127;  // moves_ entry of a cell that does not slide

// The remainder takes the sign of v, so a step off the low edge needs n added: wrap(-1, 10) is -1
// + 10 = 9. n must be positive.
int wrap(int v, int n) {
  v %= n;
  return v < 0 ? v + n : v;
}

// Undoes dx + 4 * dy. With dx in -1..1 the values for dy = 1 are 3..5 and for dy = -1 are -5..-3,
// so the ranges never overlap: mark 3 gives dy = 1 and dx = 3 - 4 = -1.
void decodeMove(int mark, int* dx, int* dy) {
  *dy = mark >= 3 ? 1 : (mark <= -3 ? -1 : 0);
  *dx = mark - 4 * *dy;
}

// Quads per batch of the drawing pass; a full batch is drawn and the buffer reused.
constexpr int kBatchQuads = 2048;
// Five floats with no padding, because batch_ is allocated as plain floats and the array pointers
// step through it by the size of this struct.
struct QuadVertex {
  float s, t, x, y, z;
};
}  // namespace

LifeGridNode::LifeGridNode(int inColumns, int inRows, float inWidth, float inHeight, int inLayerCount,
                           const ColourRecord* inColour, ShaderProgram* inProgram, float inPeriod)
    : columns(std::max(1, inColumns)),
      rows(std::max(1, inRows)),
      width(inWidth),
      height(inHeight),
      cellWidth(inWidth / float(std::max(1, inColumns))),
      cellHeight(inHeight / float(std::max(1, inRows))),
      generation(0),
      // A transition needs the current and the next plane at once.
      layerCount(std::max(2, inLayerCount)),
      markOffset(this->columns * this->rows * this->layerCount),
      colour(inColour),
      program(inProgram),
      keepOnTwo(false),
      period(inPeriod) {
  std::size_t planeBytes = std::size_t(this->columns) * this->rows;
  cells = core::heapZeroedArray<std::uint8_t>(planeBytes * 2 * this->layerCount);
  // Only the generation planes are kept for a replay; advanceTo clears the mark planes itself with
  // every step it computes.
  seed_ = core::heapZeroedArray<std::uint8_t>(planeBytes * this->layerCount);
  moves_ = core::heapZeroedArray<std::int8_t>(planeBytes);
  // A byte fill works because an entry is one byte. Until the first claim search moveOf reports no
  // slide for every cell.
  std::memset(moves_, kNoMove, planeBytes);
}

LifeGridNode::~LifeGridNode() {
  core::heapFree(cells);
  core::heapFree(seed_);
  core::heapFree(moves_);
  core::heapFree(batch_);
  cells = nullptr;
}

// Only x and y wrap. `plane` is used as it is and must name an existing generation plane.
std::uint8_t LifeGridNode::cellAt(int plane, int x, int y) const {
  return cells[plane * columns * rows + wrap(y, rows) * columns + wrap(x, columns)];
}

void LifeGridNode::setCell(int plane, int x, int y, std::uint8_t value) {
  cells[plane * columns * rows + wrap(y, rows) * columns + wrap(x, columns)] = value;
}

std::int8_t LifeGridNode::markAt(int plane, int x, int y) const {
  return marks()[plane * columns * rows + wrap(y, rows) * columns + wrap(x, columns)];
}

// The two planes must differ: the neighbours are counted from `from` while `to` is being written,
// and a shared plane would mix old and new cells. Any nonzero byte counts as alive, whether
// survived or born.
void LifeGridNode::computeGeneration(int fromPlane, int toPlane) {
  const std::uint8_t* from = cells + fromPlane * columns * rows;
  std::uint8_t* to = cells + toPlane * columns * rows;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* rowDown = from + wrap(y - 1, rows) * columns;
    const std::uint8_t* rowHere = from + y * columns;
    const std::uint8_t* rowUp = from + wrap(y + 1, rows) * columns;
    for (int x = 0; x < columns; ++x) {
      int left = x == 0 ? columns - 1 : x - 1;
      int right = x == columns - 1 ? 0 : x + 1;
      int n = (rowDown[left] > 0) + (rowDown[x] > 0) + (rowDown[right] > 0) + (rowHere[left] > 0) +
              (rowHere[right] > 0) + (rowUp[left] > 0) + (rowUp[x] > 0) + (rowUp[right] > 0);
      std::uint8_t& target = to[y * columns + x];
      bool alive = rowHere[x] > 0;
      // Survivors become 1 and births 2, and claimMoves relies on that difference to find newborn
      // cells. When advanceTo drives the step, the byte kept under keepOnTwo is what the ring of
      // planes last held there, so the result then depends on layerCount too.
      if (n != 2 && n != 3)
        target = 0;
      else if (alive)
        target = 1;
      else if (n == 3)
        target = 2;
      else if (!keepOnTwo)
        target = 0;
      // n == 2, dead, keepOnTwo: the target keeps what that plane held.
    }
  }
}

bool LifeGridNode::advanceTo(int g) {
  if (g < 0) return false;
  std::size_t generationBytes = std::size_t(markOffset);
  if (!seeded_) {
    // Taken before the first step overwrites a plane. All generation planes are copied, since
    // under keepOnTwo the old content of a target plane affects the result. Cells set after this
    // point are not part of a replay.
    std::memcpy(seed_, cells, generationBytes);
    seeded_ = true;
  }
  // The planes hold generations generation - (layerCount - 1) .. generation. An older one is
  // gone: start again from the pattern and compute forward, so the picture after a jump back
  // is the one continuous play shows.
  if (g < generation - (layerCount - 1)) {
    // With layerCount 3 and generation 5 the planes hold 3, 4 and 5: g = 3 needs no work, while g
    // = 2 comes here and is computed again from 0.
    std::memcpy(cells, seed_, generationBytes);
    generation = 0;
  }
  // Runs until generation is at least g + 1, because a transition reads both g and the one after
  // it.
  while (g >= generation) {
    // Marks are cleared only when a step is computed. Frames within the same generation therefore
    // find the claims of the frame before, which claimMoves allows for.
    std::memset(cells + markOffset, 0, generationBytes);
    computeGeneration(generation % layerCount, (generation + 1) % layerCount);
    ++generation;
  }
  return true;
}

// Writes two records of each claim: the mark on the newborn cell, which stops a second claim and
// hides its growing square, and the moves_ entry on the dying cell, which steers its slide.
void LifeGridNode::claimMoves(int g) {
  const std::uint8_t* now = cells + planeOf(g) * columns * rows;
  const std::uint8_t* next = cells + planeOf(g + 1) * columns * rows;
  std::int8_t* mark = marks() + planeOf(g + 1) * columns * rows;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      int i = y * columns + x;
      moves_[i] = kNoMove;
      // Only a cell alive now and dead in the next generation can slide.
      if (now[i] == 0 || next[i] != 0) continue;
      // The neighbours are tried column by column from the left, and from the lower row up within
      // a column. The cell itself (dx = dy = 0) never matches because its next state is 0, so
      // direction 0 is never stored and can stand for a free mark.
      for (int dx = -1; dx <= 1 && moves_[i] == kNoMove; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          int j = wrap(y + dy, rows) * columns + wrap(x + dx, columns);
          std::int8_t direction = std::int8_t(dx + 4 * dy);
          // Accepting its own direction lets a cell take the same newborn again when the search is
          // repeated for the next frame of this transition.
          if (next[j] == 2 && (mark[j] == 0 || mark[j] == direction)) {
            mark[j] = direction;
            moves_[i] = direction;
            break;
          }
        }
      }
    }
  }
}

// dx and dy are written only when the result is true.
bool LifeGridNode::moveOf(int x, int y, int* dx, int* dy) const {
  std::int8_t m = moves_[wrap(y, rows) * columns + wrap(x, columns)];
  if (m == kNoMove) return false;
  decodeMove(m, dx, dy);
  return true;
}

// Unlike cellAt, this does not wrap x and y, which must lie inside the grid.
int LifeGridNode::cellSquares(int g, int x, int y, float phase, LifeSquare out[4]) const {
  int i = y * columns + x;
  std::uint8_t now = cells[planeOf(g) * columns * rows + i];
  std::uint8_t next = cells[planeOf(g + 1) * columns * rows + i];
  float left = float(x) * cellWidth, bottom = float(y) * cellHeight;
  if (now > 0 && next > 0) {
    out[0] = {left, bottom, cellHeight};
    return 1;
  }
  if (now > 0) {
    int dx = 0, dy = 0;
    if (!moveOf(x, y, &dx, &dy)) {
      // The square shrinks about the cell's centre: at phase 0.5 the corner has moved in by a
      // quarter of the cell and the side is half of cellHeight.
      out[0] = {left + phase * cellWidth / 2.0f, bottom + phase * cellHeight / 2.0f, (1.0f - phase) * cellHeight};
      return 1;
    }
    // Smoothstep easing, so the slide starts and ends at rest: phase 0.25 gives 0.0625 * 2.5 =
    // 0.156.
    float e = phase * phase * (3.0f - 2.0f * phase);
    float ox = left + cellWidth * float(dx) * e, oy = bottom + cellHeight * float(dy) * e;
    // A slide over the edge needs a second picture one whole grid away. From column 0 to the left,
    // the copy at +width enters from the right and ends on the last column.
    float shiftX = (x == 0 && dx < 0) ? width : ((x == columns - 1 && dx > 0) ? -width : 0.0f);
    float shiftY = (y == 0 && dy < 0) ? height : ((y == rows - 1 && dy > 0) ? -height : 0.0f);
    int count = 0;
    out[count++] = {ox, oy, cellHeight};
    if (shiftX != 0.0f) out[count++] = {ox + shiftX, oy, cellHeight};
    if (shiftY != 0.0f) out[count++] = {ox, oy + shiftY, cellHeight};
    if (shiftX != 0.0f && shiftY != 0.0f) out[count++] = {ox + shiftX, oy + shiftY, cellHeight};
    return count;
  }
  if (next > 0) {
    if (marks()[planeOf(g + 1) * columns * rows + i] != 0) return 0;  // a sliding cell covers it
    // An unclaimed birth stays at size 0 for the first half, then grows from the centre: phase
    // 0.75 gives s = 0.5.
    float s = phase < 0.5f ? 0.0f : (phase - 0.5f) * 2.0f;
    out[0] = {left + (1.0f - s) * cellWidth / 2.0f, bottom + (1.0f - s) * cellHeight / 2.0f, cellHeight * s};
    return 1;
  }
  return 0;
}

void LifeGridNode::render(float t) {
  if (!(period > 0.0f)) return;
  float q = t / period;
  // Written as negated comparisons so that a NaN is rejected too. The upper bound keeps the
  // conversion to int, and g + 1, within range.
  if (!(q > -1.0f) || !(q < 1.0e9f)) return;
  int g = int(q);  // truncated toward zero: (-period, 0) is generation 0
  if (!advanceTo(g)) return;
  // Within (-period, 0) fmod is negative; that stretch is shown as the start of generation 0.
  float phase = std::fmod(t, period) / period;
  phase = std::min(std::max(phase, 0.0f), 1.0f);
  // Repeated for every frame, since moves_ holds just the last search and drawing reads it through
  // cellSquares.
  claimMoves(g);
  drawTransition(g, phase);
}

void LifeGridNode::drawTransition(int g, float phase) {
  static_assert(sizeof(QuadVertex) % sizeof(float) == 0, "the batch is a float array");
  if (!batch_) batch_ = core::heapArray<float>(sizeof(QuadVertex) / sizeof(float) * 4 * kBatchQuads);
  QuadVertex* vertices = reinterpret_cast<QuadVertex*>(batch_);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  if (program) {
    glext::glUseProgramObjectARB(program->handle);
    setUniform1f(*program, "inner", 0.1f);
    setUniform1f(*program, "outer", 0.2f);
  }
  if (colour) glColor4fv(colour->rgba());
  glNormal3f(0.0f, 0.0f, 1.0f);
  // Client arrays: no buffer object may be bound, or the pointers read as offsets.
  glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  // Pushed after the buffers are unbound, so the pop at the end brings back the caller's array
  // set-up with no buffer bound.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With these arrays off, the current colour and normal set above apply to every vertex.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // The pointers are set once for all batches. Refilling the same memory after a flush is fine
  // because glDrawArrays has read client arrays by the time it returns.
  glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].s);
  glVertexPointer(3, GL_FLOAT, sizeof(QuadVertex), &vertices[0].x);
  int quads = 0;
  auto flush = [&]() {
    if (quads > 0) glDrawArrays(GL_QUADS, 0, quads * 4);
    quads = 0;
  };
  LifeSquare squares[4];
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      int count = cellSquares(g, x, y, phase, squares);
      for (int k = 0; k < count; ++k) {
        const LifeSquare& q = squares[k];
        // Skips squares without area, such as a birth in the first half of the period.
        if (!(q.side > 0.0f)) continue;
        // Tested before each quad is written, so the squares of one cell may fall into two batches
        // without overrunning the buffer.
        if (quads == kBatchQuads) flush();
        // The corners and texture coordinates of drawSquare, in its order.
        QuadVertex* v = vertices + quads * 4;
        v[0] = {1.0f, 0.0f, q.x + q.side, q.y, 0.01f};
        v[1] = {1.0f, 1.0f, q.x + q.side, q.y + q.side, 0.01f};
        v[2] = {0.0f, 1.0f, q.x, q.y + q.side, 0.01f};
        v[3] = {0.0f, 0.0f, q.x, q.y, 0.01f};
        ++quads;
      }
    }
  }
  // Draws the last, partly filled batch; it must come before the pop takes the array pointers
  // away.
  flush();
  glPopClientAttrib();
  glEnable(GL_DEPTH_TEST);
  if (program) glext::glUseProgramObjectARB(0);
}

std::string LifeGridNode::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "%d x %d cells over %g x %g, a generation every %g s%s", columns, rows,
                double(width), double(height), double(period), keepOnTwo ? ", keeps on two" : "");
  return text;
}
