// LightNode: sets one fixed-function light from its position and colour records, then renders
// its children. Main thread, GL context current.
// GL state left behind: the light enabled with its position, diffuse and specular colour and the
// light model's ambient at (0.1, 0.1, 0.1, 1); with `enabled` false only the light disabled.
// Lighting itself is not switched on (a MaterialNode does that).
#pragma once
#include "scene/app_context.h"
#include "scene/node.h"

class LightNode : public Node {
 public:
  // Light GL_LIGHT0 + index, enabled, directional from (3, 1, 2), white. The records pointed at
  // start as the node's own; a scene may point them at records of its own.
  explicit LightNode(int index);
  void render(float t) override;
  const char* className() const override { return "LightNode"; }
  bool drawsWithKnownBounds() const override { return true; }

  ColourRecord* position;  // x, y, z, w and a fifth value; taken through the current modelview
  ColourRecord* colour;    // diffuse and specular colour
  int light;               // GL_LIGHT0 + index
  bool enabled;

 private:
  ColourRecord ownPosition_{3.0f, 1.0f, 2.0f, 0.0f, 1.0f};
  ColourRecord ownColour_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
