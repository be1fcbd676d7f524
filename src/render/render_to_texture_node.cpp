// The render-to-texture base node: the capture into the target and the base result.
#include "render/render_to_texture_node.h"
#include <cstdio>

#include <GL/gl.h>

#include "core/heap.h"
#include "render/overlay.h"

namespace {
// Draws the node's subtree into one texture of its target while the time window is open, then
// shows that texture. The path runs from capturing, which decides, through beginTarget, the clear
// and renderChildren to endTarget and the virtual showResult; otherwise the children are drawn
// directly.
const float kWhite[4] = {1, 1, 1, 1};
}  // namespace

// The end time precedes the start time in this list; with 10 and 20 passed the wrong way round,
// capturing would reject every time.
RenderToTextureNode::RenderToTextureNode(RenderTarget* inTarget, int inAttachment, ShaderProgram* inProgram,
                                         float inEndTime, float inStartTime)
    : target(inTarget), attachment(inAttachment), program(inProgram), endTime(inEndTime), startTime(inStartTime) {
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
  // The result can be ignored because capturing has already tested the same conditions.
  beginTarget(*target, attachment);
  glClearColor(clearColour->r, clearColour->g, clearColour->b, clearColour->a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  renderChildren(time);
  // Must precede showResult, or the square would be drawn into the very texture it samples.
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

std::string RenderToTextureNode::describe() const {
  char text[120];
  std::snprintf(text, sizeof text, "captures %g to %g s into texture %d", double(startTime), double(endTime),
                attachment);
  return text;
}
