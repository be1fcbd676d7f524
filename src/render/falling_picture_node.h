// FallingPictureNode: the render-to-texture node whose captured picture falls back flat under a
// band and a tint (the end of the second scene). Main thread, GL context current.
#pragma once
#include "render/render_to_texture_node.h"

// The captured picture (texture 3) hinges about its lower edge and falls back until it lies
// nearly flat, under a tint and a coloured band that fade in, over fallEnd - 1.7777778 to fallEnd.
// Clears the screen first (to opaque black, which stays the clear colour).
// GL state left behind: the depth test off, blending on (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
// texture unit 0 active with no texture bound and GL_TEXTURE_2D off, the current colour the
// tint's lower one.
class FallingPictureNode : public RenderToTextureNode {
 public:
  FallingPictureNode(RenderTarget* target, float fallEnd);
  void showResult() override;
  const char* className() const override { return "FallingPictureNode"; }

  float fallEnd;
  float aspect;  // the screen's width / height
};
