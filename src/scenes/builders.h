// Tools the scenes build their content with, once, in prepare(): uniform draws from the shared
// fixed-seed generator, stamping seed patterns into a Life grid, camera keyframes, and a 3 x 3
// matrix product.
// Main thread only (the generator is not shared with the audio thread).
#pragma once
#include <cstdint>

#include "scenes/life_patterns.h"

class LifeGridNode;
class PathNode;
struct Matrix3;

// The next output of the AppContext's MT19937, times 2^-32, rounded to float: [0, 1].
float RandomUnit();

// Sets to 1 every cell of the pattern, offset by (column, row), in one generation plane of
// columns x rows bytes (cell (x, y) is byte y * columns + x). Both coordinates wrap around the
// torus for any offset, negative ones included; cells already alive stay alive.
void StampPattern(std::uint8_t* plane, int columns, int rows, int column, int row, const LifePattern& pattern);

// The same into the plane of the grid's current generation (generation mod layerCount), the
// way scenes seed their grids before the first render.
void StampPattern(LifeGridNode* grid, int column, int row, const LifePattern& pattern);

// Appends one keyframe (the position is copied) at the end of the path's list.
void AddKeyframe(PathNode* path, const float* position, float time);

// out = M v with the nine values of m read row by row; returns out. out may alias v.
float* MulMat3Vec3(float* out, const float* v, const float* m);
float* MulMat3Vec3(float* out, const float* v, const Matrix3& m);
