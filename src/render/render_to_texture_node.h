// The render-to-texture node family: a subtree is drawn into a texture of a RenderTarget inside
// the node's time window (inclusive at both ends), then showResult() puts something on the
// screen: the glow (two-pass blur added onto the picture), the falling picture, and the motion
// blur (sub-frames averaged onto the screen). Outside the window, or when the target is
// unusable, the node is a plain group. Main thread, GL context current.
#pragma once
#include "render/render_target.h"
#include "scene/app_context.h"
#include "scene/node.h"

#include <cstdint>

struct ShaderProgram;
struct GlowProgram;

class RenderToTextureNode : public Node {
 public:
  RenderToTextureNode(RenderTarget* target, int attachment, ShaderProgram* program, float endTime,
                      float startTime);
  ~RenderToTextureNode() override;
  void render(float time) override;
  // Puts the captured texture on the screen; the base draws it into the lower-left 70 %.
  virtual void showResult();
  const char* className() const override { return "RenderToTextureNode"; }
  // The capture window; the derived nodes keep it.
  std::string describe() const override;
  // The window is open (inclusive) and the target can be drawn into.
  bool capturing(float time) const;

  // Owned, from the private heap, (0, 0, 0, 0) at first; whoever swaps in another record frees
  // the old one, and the node frees the one it holds at the end.
  ColourRecord* clearColour;
  RenderTarget* target;
  int attachment;
  ShaderProgram* program;
  float captureTime = 0.0f;
  float endTime;
  float startTime;
};

// Blurs the captured picture horizontally into texture 1, vertically into texture 2, and adds
// sharp x glowBlend + blurred onto the screen with the glow program (AppContext program slot 4).
// Leaves blending on (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and the depth test off.
// The passes cover only the tiles of the picture that are lit or within the blur's reach of a
// lit one (found by reading the captured picture back); with the clear colour transparent black
// the two blur passes run without blending.
class GlowNode : public RenderToTextureNode {
 public:
  GlowNode(RenderTarget* target, float endTime);
  ~GlowNode() override;
  void showResult() override;
  const char* className() const override { return "GlowNode"; }

  float glowBlur;      // 0.4 x screen width in pixels: one tap steps 2.5 pixels
  float glowBlend = 0.95f;
  float glowStrength = 1.3f;

 private:
  static constexpr int kTile = 32;  // pixels
  int findLitTiles();
  void drawTiles(const GLint viewport[4]) const;
  void usePass(GlowProgram& glow, int stage);
  float glowDirX() const;
  float glowDirY() const;
  // Read-back picture (width x height RGBA), then the lit and the needed tile flags; from the
  // private heap at the first glow, freed with the node.
  std::uint8_t* scratch_ = nullptr;
  int tileColumns_ = 0;
  int tileRows_ = 0;
};

// The captured picture (texture 3) hinges about its lower edge and falls back until it lies
// nearly flat, under a tint and a coloured band that fade in, over fallEnd - 1.7777778 to fallEnd.
// Clears the screen first; leaves the depth test off and alpha blending on.
class FallingPictureNode : public RenderToTextureNode {
 public:
  FallingPictureNode(RenderTarget* target, float fallEnd);
  void showResult() override;
  const char* className() const override { return "FallingPictureNode"; }

  float fallEnd;
  float aspect;  // the screen's width / height
};

// Renders its subtree 4 (or 16 with highQuality) times at times spread evenly over the interval
// since the previous frame, the newest at t, and averages them onto the screen with the
// four-texture average program (slot 3). spreadLimit > 0 caps that interval (a Life grid keeps
// only a few generations, so a sub-frame more than one generation old would read overwritten
// planes: give it the grid's period). A backward jump then spreads nothing.
class MotionBlurNode : public RenderToTextureNode {
 public:
  MotionBlurNode(RenderTarget* target, float endTime, bool highQuality);
  void render(float time) override;
  const char* className() const override { return "MotionBlurNode"; }
  // Caps the sub-frame spread at `seconds` (0: no cap).
  void setSpreadLimit(float seconds) { spreadLimit = seconds; }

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
};
