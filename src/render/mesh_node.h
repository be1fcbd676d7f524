// MeshNode draws a shared Mesh filled (lit, optionally textured), as a progressive wire and as a
// stack of planar slices that can be spread along an axis; SliceConvergeNode flies the slices
// together over a time span. Main thread, GL context current.
#pragma once
#include "scene/app_context.h"
#include "scene/node.h"

struct Mesh;
struct ShaderProgram;
struct Texture;

class MeshNode : public Node {
 public:
  MeshNode(Mesh* mesh, bool fillEnabled, bool wireEnabled, Texture* texture, bool sliceEnabled, int sliceCount,
           const float* sliceDirection, const float* scale, const ColourRecord* fillColour,
           const ColourRecord* wireColour);
  void render(float time) override;
  const char* className() const override { return "MeshNode"; }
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
