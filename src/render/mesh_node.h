// MeshNode draws a shared Mesh filled (lit, optionally textured), as a progressive wire and as a
// stack of planar slices that can be spread along an axis; SliceConvergeNode flies the slices
// together over a time span. Main thread, GL context current.
#pragma once
#include "scene/app_context.h"
#include "scene/node.h"

struct Mesh;
struct ShaderProgram;
struct Texture;

// GL state: the slices are drawn with the depth test on, lighting off and blending on, under the
// attribute stack, which puts those switches and the current colour back; the fill and the wire
// then draw with the switches the caller had (lighting from a MaterialNode above). Left behind:
// the blend function (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); the line width (the mesh's lineWidth
// after a wire, else sliceLineWidth after slices, else 2); after slices or a fill the polygon
// offset (1, 1), its fill switch off; after a fill the front diffuse material and the current
// colour are the fill colour, after a wire the current colour is the pen tip's (palette entry 6,
// or white). The program, texture and buffers it binds are unbound again (GL_TEXTURE_2D off after
// a textured draw); the children render after all of it.
class MeshNode : public Node {
 public:
  MeshNode(Mesh* mesh, bool fillEnabled, bool wireEnabled, Texture* texture, bool sliceEnabled, int sliceCount,
           const float* sliceDirection, const float* scale, const ColourRecord* fillColour,
           const ColourRecord* wireColour);
  void render(float time) override;
  const char* className() const override { return "MeshNode"; }
  bool drawsWithKnownBounds() const override { return true; }
  // Offset of slice plane i from the centre: i x (2 / sliceCount) + sliceShift - 1.
  float sliceOffset(int i) const;

  Mesh* mesh;  // shared, not owned
  bool fillEnabled;
  bool wireEnabled;
  bool sliceEnabled;
  Texture* texture;
  ShaderProgram* program = nullptr;
  const ColourRecord* fillColour;
  const ColourRecord* wireColour;
  const float* scale;           // three floats
  int sliceCount;
  const float* sliceDirection;  // three floats: plane normal and spread axis
  float sliceShift = 0.0f;
  float sliceSpacing = 0.0f;
  float sliceLineWidth = 1.0f;
  bool progressEnabled = false;
  float progress = 0.0f;  // a fresh wire shows nothing until progress is raised
};

// Invisible (children included) up to convergeTime - convergeDuration; then the slice spacing
// eases from 5 down to 0 at convergeTime; afterwards shift and spacing follow their sources.
class SliceConvergeNode : public MeshNode {
 public:
  SliceConvergeNode(Mesh* mesh, int sliceCount, float convergeTime, float convergeDuration,
                    const float* sliceDirection, const float* scale, const ColourRecord* fillColour,
                    const ColourRecord* wireColour, const float* shiftSource, const float* spacingSource);
  void render(float time) override;
  const char* className() const override { return "SliceConvergeNode"; }
  std::string describe() const override;

  float convergeTime;
  float convergeDuration;
  const float* shiftSource;
  const float* spacingSource;
};
