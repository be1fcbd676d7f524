// A conservative view test for small batches of points drawn in the current model coordinates:
// true only when every point lies beyond the same clip plane (the four sides widened by a margin
// of pixels for line widths and smoothing, near and far by a rounding allowance), so whatever the
// points span draws no pixel. Main thread, GL context current for fromCurrentMatrices.
#pragma once

class ViewCuller {
 public:
  // From the current projection x modelview matrices and viewport.
  static ViewCuller fromCurrentMatrices(float marginPixels);
  // From a column-major clip matrix (projection x modelview) and the viewport's size in pixels.
  ViewCuller(const double clipMatrix[16], int viewportWidth, int viewportHeight, float marginPixels);

  // True when every point + shift is outside one plane of the view volume.
  bool allOutside(const float (*points)[3], int count, const double shift[3]) const;

 private:
  ViewCuller() = default;
  double clip_[16] = {};
  double slackX_ = 0.0, slackY_ = 0.0;  // 1 + the margin, as a fraction of the half viewport
};
