// FadeNode: a time window whose children see window-relative time, with a white flash out of
// the window's start and a fade to black into its end. Main thread, GL context current.
#pragma once
#include "scene/node.h"

// GL state left behind inside the window: blending off and the depth test on, whatever the children
// left, and the blend function (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); after a flash or fade quad
// (drawn with the depth test off) the current colour is its grey and alpha.
class FadeNode : public TimeWindowNode {
 public:
  // Always window-relative time.
  FadeNode(float inStart, float inEnd, float inFadeDuration) : TimeWindowNode(inStart, inEnd, true), fadeDuration(inFadeDuration) {}
  // Nothing outside (start, end); inside, the children, then the flash or fade quad if due.
  void render(float t) override;
  const char* className() const override { return "FadeNode"; }
  // The overlay at show time t: false when none is drawn; else its grey level (1 flash, 0 fade)
  // and alpha. The flash wins where both edges overlap.
  bool overlayAt(float t, float* grey, float* alpha) const;

  float fadeDuration;  // seconds
};
