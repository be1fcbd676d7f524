// The motion blur node: sub-frames drawn into the target's textures and averaged onto the screen.
#include "render/motion_blur_node.h"

#include <GL/gl.h>

#include "render/overlay.h"
#include "render/shader_program.h"

namespace {
const float kWhite[4] = {1, 1, 1, 1};
}  // namespace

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
