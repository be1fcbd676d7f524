// The six scene nodes of the programme. Each builds its whole subtree in prepare() and keeps it
// under a time-window (or fade) node, so it draws only inside its span of show time.
#pragma once
#include "scene/node.h"
#include "scene/show_root.h"

// Scene 1, 0 to 56.89 s: the Life field with the credits.
class Scene1Node : public Node {
 public:
  Scene1Node(float start, float textStart, float fullSpeed, float end)
      : start(start), textStart(textStart), fullSpeed(fullSpeed), end(end) {}
  void prepare() override;
  const char* className() const override { return "Scene1Node"; }
  float start, textStart, fullSpeed, end;
  float spare[9] = {};
};

// Scene 2, 56.89 to 85.33 s: the field of spinning polygons.
class Scene2Node : public Node {
 public:
  Scene2Node(float start, float morphStart, float morphEnd, float end)
      : start(start), morphStart(morphStart), morphEnd(morphEnd), end(end) {}
  void prepare() override;
  const char* className() const override { return "Scene2Node"; }
  float start, morphStart, morphEnd, end;
};

// Scene 3, 85.33 to 142.22 s: the sliced solids.
class Scene3Node : public Node {
 public:
  Scene3Node(float sharedShift, float start, float pathTime, float modelTime, float finaleTime,
             float revealDuration, float end)
      : sharedShift(sharedShift), start(start), pathTime(pathTime), modelTime(modelTime),
        finaleTime(finaleTime), revealDuration(revealDuration), end(end) {}
  void prepare() override;
  const char* className() const override { return "Scene3Node"; }
  float sharedShift, start, pathTime, modelTime, finaleTime, revealDuration, end;
};

// Scene 4, 142.22 to 156.44 s: the pulsing icosahedron cluster and the greetings.
class MeshNode;
class PathNode;
class TransformNode;
struct ColourRecord;
struct ShaderProgram;

class Scene4Node : public Node {
 public:
  Scene4Node(float start, float end, float solidScale, float pulseAmplitude, float whirlAmplitude,
             float cornerSpin)
      : start(start), end(end), solidScale(solidScale), pulseAmplitude(pulseAmplitude),
        whirlAmplitude(whirlAmplitude), cornerSpin(cornerSpin) {}
  ~Scene4Node() override;
  void prepare() override;
  // Wire colour by the beat, fade and shrink in the last beats, then the children (absolute t).
  void render(float t) override;
  const char* className() const override { return "Scene4Node"; }
  // The solids' colours and scale for show time t (what render sets before drawing).
  void animate(float t);
  float start, end, solidScale, pulseAmplitude, whirlAmplitude, cornerSpin;
  const ColourRecord* cyan = nullptr;
  ColourRecord* fadeColour = nullptr;     // own copy of palette entry 1, its alpha animated
  ColourRecord* greetingColour = nullptr; // own (0, 1, 1, 0.5): half-transparent cyan letters
  const float* pulseSource = nullptr;     // &pulseAmplitude, read by every PulseNode
  MeshNode* solid = nullptr;              // shared by the twelve corners
  PathNode* path = nullptr;
  float scale[3] = {0.0f, 0.0f, 0.0f};   // the solid's scale, (solidScale x 3) until the last beat
};

// Scene 5, 156.44 to 184.89 s: the Life family tree.
class Scene5Node : public Node {
 public:
  Scene5Node(float start, float end) : start(start), end(end) {}
  ~Scene5Node() override;
  void prepare() override;
  const char* className() const override { return "Scene5Node"; }
  float start, end;
  PathNode* path = nullptr;
  ShaderProgram* ringProgram = nullptr;  // own: hard-edged rings of the flat field
  ColourRecord* ringColour = nullptr;    // own: (0.501961, 0.313725, 0, 0.3)
};

// Scene 6, 184.89 to 202.67 s: the closing words.
class Scene6Node : public Node {
 public:
  Scene6Node(float start, float end) : start(start), end(end) {}
  ~Scene6Node() override;
  void prepare() override;
  // Settles the field (zoom z from 10 to 0 over the first second), then the children.
  void render(float t) override;
  const char* className() const override { return "Scene6Node"; }
  // The zoom translation's z at show time t: (1 - (t - start)) x 10 clamped to [0, 15].
  float zoomAt(float t) const;
  float start, end;
  TransformNode* zoom = nullptr;
  ColourRecord* fieldColour = nullptr;  // own orange (1, 0.627451, 0, 1)
};
