// View culling of point batches in clip coordinates.
#include "render/view_cull.h"

#include <GL/gl.h>

namespace {
// Relative allowance for the difference between this double arithmetic and the driver's floats.
constexpr double kRounding = 1e-4;
}  // namespace

ViewCuller::ViewCuller(const double clipMatrix[16], int viewportWidth, int viewportHeight, float marginPixels) {
  for (int i = 0; i < 16; ++i) clip_[i] = clipMatrix[i];
  const double w = viewportWidth > 0 ? viewportWidth : 1, h = viewportHeight > 0 ? viewportHeight : 1;
  slackX_ = 1.0 + 2.0 * double(marginPixels) / w + kRounding;
  slackY_ = 1.0 + 2.0 * double(marginPixels) / h + kRounding;
}

ViewCuller ViewCuller::fromCurrentMatrices(float marginPixels) {
  GLfloat modelview[16], projection[16];
  GLint viewport[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  double m[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double(projection[4 * k + r]) * double(modelview[4 * c + k]);
      m[4 * c + r] = sum;
    }
  return ViewCuller(m, viewport[2], viewport[3], marginPixels);
}

bool ViewCuller::allOutside(const float (*points)[3], int count, const double shift[3]) const {
  if (count <= 0) return true;
  // One bit per plane a point lies beyond; the batch is out when a bit survives every point.
  // Each test is linear in the point, so what the points span lies beyond that plane too (behind
  // the eye as well as in front of it); every plane is widened, never narrowed.
  unsigned common = 0x3f;
  for (int i = 0; i < count && common; ++i) {
    const double v[3] = {double(points[i][0]) + shift[0], double(points[i][1]) + shift[1],
                         double(points[i][2]) + shift[2]};
    double c[4];
    for (int r = 0; r < 4; ++r) c[r] = clip_[r] * v[0] + clip_[4 + r] * v[1] + clip_[8 + r] * v[2] + clip_[12 + r];
    const double w = c[3];
    unsigned beyond = 0;
    if (c[0] > slackX_ * w) beyond |= 1;
    if (-c[0] > slackX_ * w) beyond |= 2;
    if (c[1] > slackY_ * w) beyond |= 4;
    if (-c[1] > slackY_ * w) beyond |= 8;
    if (c[2] > (1.0 + kRounding) * w) beyond |= 16;
    if (-c[2] > (1.0 + kRounding) * w) beyond |= 32;
    common &= beyond;
  }
  return common != 0;
}
