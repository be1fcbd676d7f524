// CurvedPolygon: a star-like fan whose sides are parabolic arcs bowed towards the centre (one
// Loop-Blinn triangle per side, edge computed by the curve shader), and CurvedPolygonNode, which
// spins it through a morph of its corner count. Main thread, GL context current while drawing.
#pragma once
#include <cstdint>

#include "scene/node.h"

struct ColourRecord;
struct ShaderProgram;

struct CurvedPolygon {
  CurvedPolygon() = default;
  CurvedPolygon(const CurvedPolygon&) = delete;
  CurvedPolygon& operator=(const CurvedPolygon&) = delete;
  ~CurvedPolygon();

  // Fills the arrays for `sides` corners on the unit circle (fractional counts leave a shorter
  // closing side). Counts below 3, and NaN, are built as 3. Arrays only grow.
  void build(float sides);
  // Draws the fan from client arrays with `program` current; no buffer objects stay bound.
  void draw() const;

  std::uint32_t* indices = nullptr;  // 3 per triangle
  int triangleCount = 0;
  float* positions = nullptr;  // (x, y, z) per vertex; vertex 0 is the centre
  float* texCoords = nullptr;  // (u, v, w) per vertex; w is 1
  int capacity = 0;            // vertices the arrays hold
  ShaderProgram* program = nullptr;
};

class CurvedPolygonNode : public Node {
 public:
  // `colour` is not owned. The shape is built for 3 corners in prepare().
  CurvedPolygonNode(const ColourRecord* colour, float sidesFrom, float sidesTo, float morphStart, float morphEnd);
  ~CurvedPolygonNode() override;

  void prepare() override;
  // Draws the shape at twice its size and a half-transparent black copy at 80 % of that.
  // Leaves the matrix scaled (the parent's transform pops it), blending on, depth test off.
  void render(float t) override;
  const char* className() const override { return "CurvedPolygonNode"; }
  std::string describe() const override;

  // Corner count at time t: the morph from sidesFrom to sidesTo with a sine wobble.
  float sidesAt(float t) const;

  CurvedPolygon* shape;
  const ColourRecord* colour;
  float lastTime;  // NaN until the first render, so the first render always rebuilds
  float sidesFrom;
  float sidesTo;
  float morphStart;
  float morphEnd;
  float morphRate;
};
