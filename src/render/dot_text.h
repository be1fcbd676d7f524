// DotTextNode: a string drawn in soft dots (one disc-shader quad per lit font pixel), optionally
// centred on its origin. Main thread, GL context current while rendering.
#pragma once
#include "scene/node.h"

struct ColourRecord;
struct ShaderProgram;
struct Texture;

// One dot quad: corners (w, 0), (w, h), (0, h), (0, 0) at z = -0.01, texture square 0..1.
void drawDot(float dotWidth, float dotHeight);

// GL state left behind: blending on with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), the current colour
// the node's colour (when set), no program in use; with a texture set no texture is bound after
// it. GL_TEXTURE_2D and the depth test are left as they were.
class DotTextNode : public Node {
 public:
  // The text is not copied; `program` (the disc program) is not owned. The colour starts as an
  // opaque white record of the node's own. halfWidth is computed here already.
  DotTextNode(const char* text, ShaderProgram* program, float dotWidth, float dotHeight, bool centred);
  ~DotTextNode() override;

  // Stores the pointer and sets halfWidth to half the laid-out width (model units).
  void setText(const char* text);
  void render(float t) override;
  const char* className() const override { return "DotTextNode"; }
  bool drawsWithKnownBounds() const override { return true; }

  const char* text;
  float dotWidth;
  float dotHeight;
  float inner = 0.001f;
  float outer = 0.15f;
  ShaderProgram* program;
  const Texture* texture = nullptr;  // bound while drawing when set (uploaded, not owned)
  const ColourRecord* colour;  // the node's own record unless an owner points it elsewhere
  bool centred;
  float halfWidth = 0.0f;

 protected:
  // Emits one dot quad (inside glBegin(GL_QUADS)) with its lower-left corner at (x, y).
  void emitDot(float x, float y, float z) const;

 private:
  ColourRecord* ownColour_;
};
