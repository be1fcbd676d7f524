// The glow node: the read-back that finds the lit tiles, the two blur passes and the sum.
#include "render/glow_node.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <GL/gl.h>

#include "core/heap.h"
#include "render/glow_tiles.h"
#include "render/overlay.h"
#include "render/shader_program.h"

namespace {
// A linked shared program of the given slot, or null.
ShaderProgram* linkedProgram(int slot) {
  ShaderProgram* p = app().programs ? app().programs[slot] : nullptr;
  return p && p->linked ? p : nullptr;
}
}  // namespace

GlowNode::GlowNode(RenderTarget* inTarget, float inEndTime)
    : RenderToTextureNode(inTarget, 0, nullptr, inEndTime, -10.0f), glowBlur(0.4f * float(app().width)) {}

GlowNode::~GlowNode() { core::heapFree(scratch_); }

namespace {
// Loads the glow parameters into the current glow program (the general one or a stage one).
template <typename Program>
void loadGlowUniforms(const Program& p, const GlowProgram& values) {
  glext::glUniform2fARB(p.dirLocation, values.dirX, values.dirY);
  glext::glUniform1fARB(p.blendLocation, values.blend);
  glext::glUniform1fARB(p.blurLocation, values.blur);
  glext::glUniform1fARB(p.glowLocation, values.glow);
  glext::glUniform1iARB(p.srcSamplerLocation, 0);
  glext::glUniform1iARB(p.tempSamplerLocation, 1);
}
}  // namespace

// Makes the program of one pass current: the stage program when it linked, else the general
// program with its "stage" uniform.
void GlowNode::usePass(GlowProgram& glow, int stage) {
  GlowStageProgram& own = glow.stages[stage];
  if (own.linked) {
    glext::glUseProgramObjectARB(own.handle);
    loadGlowUniforms(own, glow);
  } else {
    glext::glUseProgramObjectARB(glow.handle);
    loadGlowUniforms(glow, glow);
    glext::glUniform1iARB(glow.stageLocation, stage);
  }
}

// Reads the captured picture back and marks the tiles that hold a pixel other than transparent
// black, then the tiles within the blur's reach of one (both passes together). Returns how many
// tiles the passes must cover.
int GlowNode::findLitTiles() {
  const int w = target->width, h = target->height;
  tileColumns_ = tilesCovering(w, kTile);
  tileRows_ = tilesCovering(h, kTile);
  const std::size_t tiles = std::size_t(tileColumns_) * std::size_t(tileRows_);
  if (!scratch_) {
    scratch_ = core::heapArray<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4 + 2 * tiles);
  }
  auto* pixels = reinterpret_cast<std::uint32_t*>(scratch_);
  std::uint8_t* lit = scratch_ + std::size_t(w) * std::size_t(h) * 4;
  std::uint8_t* needed = lit + tiles;

  beginTarget(*target, attachment);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);

  // Reach of the two passes in pixels: nine taps of dir / blur (and the swapped vector) in
  // texture coordinates, plus a pixel per pass for the filtering.
  // Along either axis one pass steps |dirX| / blur and the other |dirY| / blur.
  const float step = (std::fabs(glowDirX()) + std::fabs(glowDirY())) / glowBlur;
  const float reachX = 9.0f * step * float(w) + 2.0f, reachY = 9.0f * step * float(h) + 2.0f;
  return findGlowTiles(pixels, w, h, kTile, reachX, reachY, lit, needed);
}

// drawSquare(1) once per run of neighbouring needed tiles in a row, cut to the run by the
// scissor: every pixel gets the texture coordinates of the one full-screen square, as without
// the tiles. `viewport` is the drawing's viewport (x, y, width, height).
void GlowNode::drawTiles(const GLint viewport[4]) const {
  const int w = target->width, h = target->height;
  const std::uint8_t* needed = scratch_ + std::size_t(w) * std::size_t(h) * 4 +
                               std::size_t(tileColumns_) * std::size_t(tileRows_);
  // Tile edges in target pixels, mapped onto the viewport (the same pixels when it is the target's).
  auto mapX = [&](int x) { return viewport[0] + int(std::lround(double(x) * viewport[2] / w)); };
  auto mapY = [&](int y) { return viewport[1] + int(std::lround(double(y) * viewport[3] / h)); };
  glEnable(GL_SCISSOR_TEST);
  for (int ty = 0; ty < tileRows_; ++ty) {
    const std::uint8_t* row = needed + ty * tileColumns_;
    for (int tx = 0; tx < tileColumns_;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < tileColumns_ && row[end]) ++end;
      const int x0 = mapX(tx * kTile), x1 = mapX(std::min(w, end * kTile));
      const int y0 = mapY(ty * kTile), y1 = mapY(std::min(h, (ty + 1) * kTile));
      glScissor(x0, y0, x1 - x0, y1 - y0);
      drawSquare(1);
      tx = end;
    }
  }
  glDisable(GL_SCISSOR_TEST);
}

float GlowNode::glowDirX() const {
  auto* glow = static_cast<GlowProgram*>(linkedProgram(programSlot::glow));
  return glow ? glow->dirX : 1.0f;
}

float GlowNode::glowDirY() const {
  auto* glow = static_cast<GlowProgram*>(linkedProgram(programSlot::glow));
  return glow ? glow->dirY : 0.0f;
}

void GlowNode::showResult() {
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  auto* glow = static_cast<GlowProgram*>(linkedProgram(programSlot::glow));
  if (!glow || target->textureCount < 3 || glowBlur <= 0.0f) {
    // Without a working glow program (or with no blur width) the sharp picture is added alone.
    RenderToTextureNode::showResult();
    return;
  }
  glow->glow = glowStrength;
  glow->blend = glowBlend;
  glow->blur = glowBlur;

  // Only where the captured picture is lit, or within the blur's reach of it, do the passes
  // change anything: elsewhere the blurred and the sharp picture are both transparent black and
  // the sum adds nothing. A picture with nothing lit adds nothing at all.
  GLint screenViewport[4];
  glGetIntegerv(GL_VIEWPORT, screenViewport);  // before the read-back enters the target
  const int tiles = findLitTiles();
  if (tiles == 0) {
    endTarget(*target);
    return;
  }

  const GLint targetViewport[4] = {0, 0, target->width, target->height};
  glEnable(GL_TEXTURE_2D);
  pushOrtho2D(1, 1);
  glext::glActiveTextureARB(GL_TEXTURE0_ARB);
  // Over a transparent black clear the passes' blending (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) writes
  // the pass's colour unchanged: the passes then run without it. Both textures are cleared (the
  // colour only; no pass tests depth): beyond the tiles they must read as transparent black.
  const bool clearIsBlack = clearColour->r == 0.0f && clearColour->g == 0.0f && clearColour->b == 0.0f &&
                            clearColour->a == 0.0f;
  if (clearIsBlack) glDisable(GL_BLEND);

  // Horizontal pass into texture 1, vertical pass into texture 2 (each has its own framebuffer,
  // so the texture being read is never attached to the one being drawn).
  beginTarget(*target, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, target->textures[0]);
  usePass(*glow, 0);
  drawTiles(targetViewport);
  beginTarget(*target, 2);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, target->textures[1]);
  usePass(*glow, 1);
  drawTiles(targetViewport);

  // Sharp x blend + blurred, added over the screen.
  glEnable(GL_BLEND);
  usePass(*glow, 2);
  endTarget(*target);
  glBindTexture(GL_TEXTURE_2D, target->textures[2]);
  glext::glActiveTextureARB(GL_TEXTURE1_ARB);
  glBindTexture(GL_TEXTURE_2D, target->textures[0]);
  drawTiles(screenViewport);

  popOrtho2D();
  glext::glUseProgramObjectARB(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glext::glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}
