// Random draws, pattern stamping and the matrix product shared by the scene builders.
#include "scenes/builders.h"

#include "render/life_grid.h"
#include "scene/app_context.h"
#include "scene/path_node.h"
#include "scene/rotation_matrix.h"

// Supplies random draws, pattern stamping and a matrix product for building scenes. Each draw
// advances the one shared generator, so adding, removing or reordering calls changes the values
// that later callers get until it is reseeded.
float RandomUnit() {
  std::uint32_t word = static_cast<std::uint32_t>(app().mt());
  // The word 2147483648 gives 0.5, while the very highest words round up to exactly 1.0, so an
  // index scaled from the result must allow for its upper limit.
  return static_cast<float>(double(word) * (1.0 / 4294967296.0));
}

namespace {
int wrap(int value, int period) {
  int r = value % period;
  // The remainder takes the sign of value: -1 with period 60 leaves -1, which becomes 59.
  return r < 0 ? r + period : r;
}
}  // namespace

void StampPattern(std::uint8_t* plane, int columns, int rows, int column, int row, const LifePattern& pattern) {
  if (!plane || columns <= 0 || rows <= 0) return;
  for (int i = 0; i < pattern.cellCount; ++i) {
    int x = wrap(pattern.cells[i].x + column, columns);
    int y = wrap(pattern.cells[i].y + row, rows);
    plane[y * columns + x] = 1;
  }
}

void StampPattern(LifeGridNode* grid, int column, int row, const LifePattern& pattern) {
  if (!grid) return;
  StampPattern(grid->planeCells(grid->currentPlane()), grid->columns, grid->rows, column, row, pattern);
}

void AddKeyframe(PathNode* path, const float* position, float time) {
  if (path) path->addKeyframe(position[0], position[1], position[2], time);
}

float* MulMat3Vec3(float* out, const float* v, const Matrix3& m) { return MulMat3Vec3(out, v, m.m); }

float* MulMat3Vec3(float* out, const float* v, const float* m) {
  // All three sums are finished before out is written, which is what lets out and v be the same
  // array.
  float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
  float y = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
  float z = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return out;
}
