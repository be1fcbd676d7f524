// The motion blur node: sub-frames drawn into the target's textures and averaged onto the screen.
#include "render/motion_blur_node.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/content_bounds.h"
#include "render/overlay.h"
#include "render/shader_program.h"

namespace {
const float kWhite[4] = {1, 1, 1, 1};
// Pixels around the content the averages still cover: the smoothed edges, and the filtering
// when the screen's viewport is not the target's size.
constexpr int kContentMargin = 4;

bool boundsKnownBelow(const Node& node) {
  const ChildList& list = node.children();
  for (int i = 0; i < list.count; ++i)
    if (!list.items[i]->drawsWithKnownBounds() || !boundsKnownBelow(*list.items[i])) return false;
  return true;
}

void scissorTo(const ContentRect& r) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}
}  // namespace

bool MotionBlurNode::subtreeBoundsKnown() {
  if (subtreeBoundsKnown_ < 0) subtreeBoundsKnown_ = boundsKnownBelow(*this) ? 1 : 0;
  return subtreeBoundsKnown_ == 1;
}

MotionBlurNode::MotionBlurNode(RenderTarget* inTarget, float inEndTime, bool inHighQuality)
    : RenderToTextureNode(inTarget, 0, nullptr, inEndTime, -10.0f), highQuality(inHighQuality), blurTarget(inTarget) {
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
    GLint screenViewport[4];
    glGetIntegerv(GL_VIEWPORT, screenViewport);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Known: the content of every sub-frame so far has known bounds; `all` their union.
    bool known = boundedAverages && clear[3] == 1.0f && !gatheringContentBounds() && subtreeBoundsKnown();
    ContentRect all;
    for (int g = 0; g < 4; ++g) {
      if (known) beginContentBounds();
      renderSubFrames(time, 4 * g);
      ContentRect group;
      if (known) known = endContentBounds(kContentMargin, &group);
      if (known && !group.empty()) {
        all = all.empty() ? group
                          : ContentRect{std::min(all.x0, group.x0), std::min(all.y0, group.y0),
                                        std::max(all.x1, group.x1), std::max(all.y1, group.y1)};
      }
      bindFour(firstAttachment);
      pushOrtho2D(1, 1);
      beginTarget(*blurTarget, firstAttachment + 4 + g);
      // The average's square lies in front of a cleared depth: it is drawn without the depth
      // test, which leaves the depth alone (the next sub-frame clears it).
      const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
      if (depthTest) glDisable(GL_DEPTH_TEST);
      glClear(GL_COLOR_BUFFER_BIT);
      if (!known) {
        drawSquare(1);
      } else if (!group.empty()) {
        scissorTo(group);
        drawSquare(1);
        glDisable(GL_SCISSOR_TEST);
      }
      if (depthTest) glEnable(GL_DEPTH_TEST);
      popOrtho2D();
      glext::glUseProgramObjectARB(0);
      // The next group draws into these textures again: nothing may stay bound or enabled.
      unbindUnits(4);
    }
    endTarget(*blurTarget);
    bindFour(firstAttachment + 4);
    if (known) {
      // The content in target pixels onto the screen's viewport.
      const int tw = blurTarget->width, th = blurTarget->height;
      const GLint* v = screenViewport;
      const ContentRect onScreen{v[0] + int(std::floor(double(all.x0) * v[2] / tw)) - 1,
                                 v[1] + int(std::floor(double(all.y0) * v[3] / th)) - 1,
                                 v[0] + int(std::ceil(double(all.x1) * v[2] / tw)) + 1,
                                 v[1] + int(std::ceil(double(all.y1) * v[3] / th)) + 1};
      if (!all.empty()) {
        glColor4fv(kWhite);
        pushOrtho2D(1, 1);
        scissorTo(onScreen);
        drawSquare(1);
        glDisable(GL_SCISSOR_TEST);
        popOrtho2D();
      }
      glext::glUseProgramObjectARB(0);
      lastTime = time;
      unbindUnits(8);
      glColor4fv(kWhite);
      return;
    }
  }
  glColor4fv(kWhite);
  pushOrtho2D(1, 1);
  drawSquare(1);
  popOrtho2D();
  glext::glUseProgramObjectARB(0);
  lastTime = time;
  unbindUnits(highQuality ? 8 : 4);
}
