// Matrix3 and the small rotation-matrix helpers the scenes build their turns with.
// Any thread; pure functions.
#pragma once

struct Matrix3 {
  float m[9];
};

// (1, 0, 0, 0, 1, 0, 0, 0, 1).
void setIdentity(Matrix3& matrix);
// Stores the nine values in the order given.
void setMatrix(Matrix3& matrix, float a, float b, float c, float d, float e, float f, float g, float h, float i);
// Fills both matrices with the rotation Rz(r) Ry(q) Rx(p) (angles in radians) read column by
// column, that is its transpose read row by row.
void rotationMatrix(Matrix3& first, Matrix3& second, float p, float q, float r);
