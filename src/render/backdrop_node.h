// BackdropNode: a flat or gradient backdrop of one or two colour bands over the whole picture,
// drawn without depth test, lighting or blending. Draws no children. Main thread, GL context
// current. Leaves no GL state changed: the attribute stack puts back the switches, the texture
// state and the current colour, and the modelview matrix is current afterwards.
#pragma once
#include "scene/app_context.h"
#include "scene/node.h"

class BackdropNode : public Node {
 public:
  // One flat band of `lower`; the other colours start as `lower` too.
  explicit BackdropNode(const ColourRecord* lower)
      : lowerColour(lower), lowerTopColour(lower), upperColour(lower), upperTopColour(lower) {}
  void render(float t) override;
  const char* className() const override { return "BackdropNode"; }

  const ColourRecord* lowerColour;     // the lower band; also its top edge without gradient
  const ColourRecord* lowerTopColour;  // the lower band's top edge with gradient
  const ColourRecord* upperColour;     // the upper band's bottom edge
  const ColourRecord* upperTopColour;  // the upper band's top edge with gradient
  float split = 1.0f;                  // border between the bands, 0 bottom .. 1 top
  bool gradient = false;
};
