// The render-to-texture nodes: capture, the base result, glow, falling picture, motion blur.
#include "render/render_to_texture_node.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <GL/gl.h>

#include "core/heap.h"
#include "render/overlay.h"
#include "render/shader_program.h"

namespace {
// A linked shared program of the given slot, or null.
ShaderProgram* linkedProgram(int slot) {
  ShaderProgram* p = app().programs ? app().programs[slot] : nullptr;
  return p && p->linked ? p : nullptr;
}

const float kWhite[4] = {1, 1, 1, 1};
const float* paletteColour(int entry) {
  ColourRecord* c = app().palette[entry];
  return c ? c->rgba() : kWhite;
}
}  // namespace

RenderToTextureNode::RenderToTextureNode(RenderTarget* target, int attachment, ShaderProgram* program,
                                         float endTime, float startTime)
    : target(target), attachment(attachment), program(program), endTime(endTime), startTime(startTime) {
  clearColour = core::heapNew<ColourRecord>(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

RenderToTextureNode::~RenderToTextureNode() { core::heapDelete(clearColour); }

bool RenderToTextureNode::capturing(float time) const {
  if (time > endTime || time < startTime) return false;
  return target && target->usable && attachment >= 0 && attachment < target->textureCount;
}

void RenderToTextureNode::render(float time) {
  if (!capturing(time)) {
    renderChildren(time);
    return;
  }
  beginTarget(*target, attachment);
  glClearColor(clearColour->r, clearColour->g, clearColour->b, clearColour->a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  renderChildren(time);
  endTarget(*target);
  captureTime = time;
  showResult();
}

void RenderToTextureNode::showResult() {
  glext::glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, target->textures[attachment]);
  glColor4fv(kWhite);
  pushOrtho2D(1, 1);
  glEnable(GL_TEXTURE_2D);
  drawSquare(0.7f);
  glDisable(GL_TEXTURE_2D);
  popOrtho2D();
  glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- glow ----

GlowNode::GlowNode(RenderTarget* target, float endTime)
    : RenderToTextureNode(target, 0, nullptr, endTime, -10.0f), glowBlur(0.4f * float(app().width)) {}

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
  tileColumns_ = (w + kTile - 1) / kTile;
  tileRows_ = (h + kTile - 1) / kTile;
  const std::size_t tiles = std::size_t(tileColumns_) * std::size_t(tileRows_);
  if (!scratch_) {
    scratch_ = core::heapArray<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4 + 2 * tiles);
  }
  auto* pixels = reinterpret_cast<std::uint32_t*>(scratch_);
  std::uint8_t* lit = scratch_ + std::size_t(w) * std::size_t(h) * 4;
  std::uint8_t* needed = lit + tiles;
  std::memset(lit, 0, 2 * tiles);

  beginTarget(*target, attachment);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  int litCount = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(w);
    std::uint8_t* tileRow = lit + std::size_t(y / kTile) * std::size_t(tileColumns_);
    for (int tx = 0; tx < tileColumns_; ++tx) {
      if (tileRow[tx]) continue;
      const int x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
      std::uint32_t any = 0;
      for (int x = x0; x < x1; ++x) any |= row[x];
      if (any) {
        tileRow[tx] = 1;
        ++litCount;
      }
    }
  }
  if (litCount == 0) return 0;

  // Reach of the two passes in pixels: nine taps of dir / blur (and the swapped vector) in
  // texture coordinates, plus a pixel per pass for the filtering.
  // Along either axis one pass steps |dirX| / blur and the other |dirY| / blur.
  const float step = (std::fabs(glowDirX()) + std::fabs(glowDirY())) / glowBlur;
  const float reachX = 9.0f * step * float(w) + 2.0f, reachY = 9.0f * step * float(h) + 2.0f;
  const int spreadX = std::min(tileColumns_, int(std::ceil(reachX / float(kTile))));
  const int spreadY = std::min(tileRows_, int(std::ceil(reachY / float(kTile))));
  int neededCount = 0;
  for (int ty = 0; ty < tileRows_; ++ty) {
    for (int tx = 0; tx < tileColumns_; ++tx) {
      bool near = false;
      for (int y = std::max(0, ty - spreadY); y <= std::min(tileRows_ - 1, ty + spreadY) && !near; ++y)
        for (int x = std::max(0, tx - spreadX); x <= std::min(tileColumns_ - 1, tx + spreadX); ++x)
          if (lit[y * tileColumns_ + x]) {
            near = true;
            break;
          }
      needed[ty * tileColumns_ + tx] = near;
      neededCount += near;
    }
  }
  return neededCount;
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

// ---- falling picture ----

FallingPictureNode::FallingPictureNode(RenderTarget* target, float fallEnd)
    : RenderToTextureNode(target, 3, nullptr, fallEnd, fallEnd - 1.7777778f), fallEnd(fallEnd),
      aspect(app().aspect) {}

void FallingPictureNode::showResult() {
  const float span = fallEnd - startTime;
  // A window of no length has fallen completely at its only instant.
  const float fall = span > 0.0f ? (fallEnd - captureTime) / span : 0.0f;
  const float e = 1.0f - fall;

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glext::glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Flat layers in drawing order: the band is the backdrop, the picture lies over it and the
  // tint over the picture. With the depth test on, the band (nearer than any perspective
  // geometry) would cut away the top of the picture while it stands above the horizon.
  glDisable(GL_DEPTH_TEST);

  // The band above the picture: transparent black at its foot, palette entry 1 at the top.
  const float* band = paletteColour(1);
  const float bandFoot = 0.5f + 0.5f * fall;
  pushOrtho2D(1, 1);
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, e);
  glTexCoord2i(0, 0);
  glVertex3f(0, bandFoot, 10.01f);
  glTexCoord2i(1, 0);
  glVertex3f(1, bandFoot, 10.01f);
  glColor4f(band[0], band[1], band[2], e);
  glTexCoord2i(1, 1);
  glVertex3f(1, 1, 10.01f);
  glTexCoord2i(0, 1);
  glVertex3f(0, 1, 10.01f);
  glEnd();
  popOrtho2D();

  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, target->textures[attachment]);
  glTranslatef(0, -5, 0);
  glRotatef(-81.9f * e, 1, 0, 0);
  glTranslatef(0, 5, -2);
  const float w = aspect, grow = 35.0f * e, top = 37.5f * e + 5.0f;
  const float right = 5.0f * w + grow, left = -5.0f * w - grow;
  glEnable(GL_TEXTURE_2D);
  glColor4fv(kWhite);
  glBegin(GL_QUADS);
  glTexCoord2i(1, 0);
  glVertex3f(right, -5, 0);
  glTexCoord2i(1, 1);
  glVertex3f(right, top, 0);
  glTexCoord2i(0, 1);
  glVertex3f(left, top, 0);
  glTexCoord2i(0, 0);
  glVertex3f(left, -5, 0);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);

  // The tint over it: palette entry 2 at the lower edge, entry 0 at the upper, alpha e.
  const float* lower = paletteColour(2);
  const float* upper = paletteColour(0);
  glBegin(GL_QUADS);
  glColor4f(lower[0], lower[1], lower[2], e);
  glVertex3f(right, -5, 0.01f);
  glColor4f(upper[0], upper[1], upper[2], e);
  glVertex3f(right, top, 0.01f);
  glVertex3f(left, top, 0.01f);
  glColor4f(lower[0], lower[1], lower[2], e);
  glVertex3f(left, -5, 0.01f);
  glEnd();
  glPopMatrix();
}

// ---- motion blur ----

MotionBlurNode::MotionBlurNode(RenderTarget* target, float endTime, bool highQuality)
    : RenderToTextureNode(target, 0, nullptr, endTime, -10.0f), highQuality(highQuality), blurTarget(target) {
  program = app().programs ? app().programs[programSlot::average] : nullptr;
}

void MotionBlurNode::renderSubFrames(float time, int firstIndex) {
  for (int i = 0; i < 4; ++i) {
    beginTarget(*blurTarget, firstAttachment + i);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // with the clear colour in effect
    renderChildren(time - subFrameStep * float(firstIndex + i));
  }
}

void MotionBlurNode::bindFour(int firstTexture) {
  for (int i = 3; i >= 0; --i) {
    glext::glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(i));
    glBindTexture(GL_TEXTURE_2D, blurTarget->textures[firstTexture + i]);
  }
  glEnable(GL_TEXTURE_2D);  // on unit 0, for the fixed-function fallback
  ShaderProgram* average = program && program->linked ? program : nullptr;
  if (!average) return;
  glext::glUseProgramObjectARB(average->handle);
  setUniform1i(*average, "tex1", 0);
  setUniform1i(*average, "tex2", 1);
  setUniform1i(*average, "tex3", 2);
  setUniform1i(*average, "tex4", 3);
}

void MotionBlurNode::unbindUnits(int count) {
  for (int i = count - 1; i >= 0; --i) {
    glext::glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glDisable(GL_TEXTURE_2D);
}

void MotionBlurNode::render(float time) {
  const int needed = firstAttachment + (highQuality ? 8 : 4);
  if (!capturing(time) || blurTarget != target || needed > target->textureCount) {
    glClearColor(clearColour->r, clearColour->g, clearColour->b, clearColour->a);
    renderChildren(time);
    return;
  }
  if (lastTime < -50.0f) {
    lastTime = time;
  } else {
    float spread = time - lastTime;
    if (spreadLimit > 0.0f) spread = spread < 0.0f ? 0.0f : (spread > spreadLimit ? spreadLimit : spread);
    subFrameStep = spread / (highQuality ? 16.0f : 4.0f);
  }

  if (!highQuality) {
    renderSubFrames(time, 0);
    endTarget(*blurTarget);
    bindFour(firstAttachment);
  } else {
    for (int g = 0; g < 4; ++g) {
      renderSubFrames(time, 4 * g);
      bindFour(firstAttachment);
      pushOrtho2D(1, 1);
      beginTarget(*blurTarget, firstAttachment + 4 + g);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      drawSquare(1);
      popOrtho2D();
      glext::glUseProgramObjectARB(0);
      // The next group draws into these textures again: nothing may stay bound or enabled.
      unbindUnits(4);
    }
    endTarget(*blurTarget);
    bindFour(firstAttachment + 4);
  }
  glColor4fv(kWhite);
  pushOrtho2D(1, 1);
  drawSquare(1);
  popOrtho2D();
  glext::glUseProgramObjectARB(0);
  lastTime = time;
  unbindUnits(highQuality ? 8 : 4);
}

std::string RenderToTextureNode::describe() const {
  char text[120];
  std::snprintf(text, sizeof text, "captures %g to %g s into texture %d", double(startTime), double(endTime),
                attachment);
  return text;
}
