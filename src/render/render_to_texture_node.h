// RenderToTextureNode: the base of the render-to-texture nodes. A subtree is drawn into a texture
// of a RenderTarget inside the node's time window (inclusive at both ends), then showResult()
// puts something on the screen; the glow, the falling picture and the motion blur derive from it
// (glow_node.h, falling_picture_node.h, motion_blur_node.h). Outside the window, or when the
// target is unusable, the node is a plain group. Main thread, GL context current.
#pragma once
#include "render/render_target.h"
#include "scene/app_context.h"
#include "scene/node.h"

struct ShaderProgram;

// GL state left behind by a capture: the clear colour is the node's clearColour; the base
// showResult() leaves texture unit 0 active with no texture bound and GL_TEXTURE_2D off, the
// current colour white, and blending and the depth test as the subtree left them.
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
