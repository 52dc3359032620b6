#include "math/matrix44.h"

Matrix44 Matrix44::MultiplyAffine(const Matrix44& p, const Matrix34& a) {
  Matrix44 r;
  for (int row = 0; row < 4; ++row) {
    const float* pr = p.m + 4 * row;
    for (int col = 0; col < 4; ++col) {
      r.m[4 * row + col] = pr[0] * a.m[col] + pr[1] * a.m[4 + col] + pr[2] * a.m[8 + col];
    }
    // A's implied fourth row (0, 0, 0, 1) only reaches the translation column.
    r.m[4 * row + 3] += pr[3];
  }
  return r;
}
