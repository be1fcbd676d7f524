// GlowNode: the render-to-texture node that adds a two-pass blur of its captured subtree onto
// the picture, over the tiles of the capture that are lit (glow_tiles.h). Main thread, GL
// context current.
#pragma once
#include <cstdint>

#include "render/render_to_texture_node.h"

struct GlowProgram;

// Blurs the captured picture horizontally into texture 1, vertically into texture 2, and adds
// sharp x glowBlend + blurred onto the screen with the glow program (AppContext program slot 4).
// The passes cover only the tiles of the picture that are lit or within the blur's reach of a
// lit one (found by reading the captured picture back); with the clear colour transparent black
// the two blur passes run without blending.
// GL state left behind: blending on (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and the depth test off,
// also when nothing is lit or there is no glow program (the sharp picture is then drawn as the
// base draws it); the scissor test off and the pack alignment 4 after the read-back. After the
// passes no program is in use, texture units 0 and 1 have no texture bound, unit 0 is active and
// GL_TEXTURE_2D is off.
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
