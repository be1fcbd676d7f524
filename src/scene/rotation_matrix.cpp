// Rotation-matrix helpers.
#include "scene/rotation_matrix.h"

#include <cmath>

// Fills 3 x 3 matrices value by value and builds a turn from three angles, taking sines and
// cosines in double before rounding them to float.
void setIdentity(Matrix3& matrix) { setMatrix(matrix, 1, 0, 0, 0, 1, 0, 0, 0, 1); }

void setMatrix(Matrix3& matrix, float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  const float v[9] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; ++k) matrix.m[k] = v[k];
}

void rotationMatrix(Matrix3& first, Matrix3& second, float p, float q, float r) {
  float sp = float(std::sin(double(p))), cp = float(std::cos(double(p)));
  float sq = float(std::sin(double(q))), cq = float(std::cos(double(q)));
  float sr = float(std::sin(double(r))), cr = float(std::cos(double(r)));
  // With p = q = 0 and r a quarter turn this gives about (0, 1, 0, -1, 0, 0, 0, 0, 1); MulMat3Vec3
  // then sends (1, 0, 0) to (0, -1, 0).
  setMatrix(first, cr * cq, sr * cq, -sq, cr * sq * sp - sr * cp, sr * sq * sp + cr * cp, cq * sp,
            cr * sq * cp + sr * sp, sr * sq * cp - cr * sp, cq * cp);
  second = first;
}
