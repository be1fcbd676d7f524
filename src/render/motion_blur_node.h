// MotionBlurNode: the render-to-texture node that averages sub-frames of its subtree onto the
// screen. Main thread, GL context current.
#pragma once
#include "render/render_to_texture_node.h"

// Renders its subtree 4 (or 16 with highQuality) times at times spread evenly over the interval
// since the previous frame, the newest at t, and averages them onto the screen with the
// four-texture average program (slot 3). spreadLimit > 0 caps that interval (a Life grid keeps
// only a few generations, so a sub-frame more than one generation old would read overwritten
// planes: give it the grid's period). A backward jump then spreads nothing.
// GL state: the sub-frames are cleared with the clear colour in effect (the node sets its own
// clearColour only when it draws as a plain group); it sets no blending or depth state, so the
// average goes onto the screen under what the subtree left. Left behind after the average: no
// program in use, units 0 to 3 (0 to 7 with highQuality) with no texture bound, unit 0 active,
// GL_TEXTURE_2D off, the current colour white.
class MotionBlurNode : public RenderToTextureNode {
 public:
  MotionBlurNode(RenderTarget* target, float endTime, bool highQuality);
  void render(float time) override;
  const char* className() const override { return "MotionBlurNode"; }
  // Caps the sub-frame spread at `seconds` (0: no cap).
  void setSpreadLimit(float seconds) { spreadLimit = seconds; }
  // Averages (highQuality) only over the screen rectangle its sub-frames' content covers, when
  // every node below reports its bounds (Node::drawsWithKnownBounds). For an owner whose blur
  // is the first thing drawn on the screen and whose sub-frames are cleared with the frame's
  // own opaque clear colour: everywhere else the averages would only write that colour again.
  bool boundedAverages = false;

  bool highQuality;
  int firstAttachment = 0;
  RenderTarget* blurTarget;
  float lastTime = -100.0f;
  float subFrameStep = 0.0f;
  float spreadLimit = 0.0f;

 private:
  void renderSubFrames(float time, int firstIndex);
  void bindFour(int firstTexture);
  void unbindUnits(int count);
  bool subtreeBoundsKnown();
  int subtreeBoundsKnown_ = -1;  // -1: not looked at yet
};
