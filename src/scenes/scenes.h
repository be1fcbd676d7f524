// The six scene nodes of the programme. Each builds its whole subtree in prepare() and keeps it
// under a time-window (or fade) node, so it draws only inside its span of show time.
#pragma once
#include "scene/node.h"
#include "scene/show_root.h"

// Classes that scenes 1 to 3 point at.
class BackdropNode;
class LifeGridNode;
class PathNode;
class SliceConvergeNode;
class TransformNode;
struct ColourRecord;

// Scene 1, 0 to 56.89 s: the Life field with the credits. A 256 x 64 Life field seeded with small
// oscillators, gliders and one large pattern; four credit lines assemble from its cells; the
// camera glides along it; motion blur and glow over the whole. The field's clock is eased from a
// standstill over the first 16 beats.
class Scene1Node : public Node {
 public:
  Scene1Node(float inStart, float inTextStart, float inFullSpeed, float inEnd)
      : start(inStart), textStart(inTextStart), fullSpeed(inFullSpeed), end(inEnd) {}
  void prepare() override;
  // Sets the camera path's time to t, then renders the children with the eased time.
  void render(float t) override;
  const char* className() const override { return "Scene1Node"; }
  std::string describe() const override;
  // The field's time: t x s^2 with s = smoothstep(t / textStart) before textStart, t afterwards.
  float easedTime(float t) const;

  float start, textStart, fullSpeed, end;
  float spare[9] = {};
  // Set by prepare().
  LifeGridNode* grid = nullptr;
  PathNode* path = nullptr;
  float pointA[3] = {};  // where the camera starts and ends
  float pointC[3] = {};  // the far end of the flight, a beat before the end
};

// Scene 2, 56.89 to 85.33 s: the field of spinning polygons. A thousand curved polygons on a wide
// shallow slab in front of a flat backdrop, each spinning about the view axis; halfway through
// they grow from triangles into polygons of their own random corner counts; in the last four
// beats the picture falls back onto a floor. Makes 4000 random draws in prepare().
class Scene2Node : public Node {
 public:
  Scene2Node(float inStart, float inMorphStart, float inMorphEnd, float inEnd)
      : start(inStart), morphStart(inMorphStart), morphEnd(inMorphEnd), end(inEnd) {}
  ~Scene2Node() override;
  void prepare() override;
  const char* className() const override { return "Scene2Node"; }
  std::string describe() const override;

  static constexpr int polygonCount = 1000;
  float start, morphStart, morphEnd, end;
  // Set by prepare(): the polygons' own colour records (grey 0.01 x index, alpha 0.5), owned.
  ColourRecord* colours = nullptr;
  PathNode* path = nullptr;
};

// Scene 3, 85.33 to 142.22 s: the sliced solids. Four tetrahedral blocks, a staircase of 128
// small tetrahedra under a glow, three icosahedra and a group of flattened ones, all drawn as
// converging contour slices over a two-band backdrop; at the end a large icosahedron rises and is
// traced by a wire pen while the rest bursts apart and fades. Makes 256 random draws in
// prepare(), after scene 2's. Animated values that start at a fixed time are back at their
// starting values whenever the time is before that start (so a jump back shows the scene as it
// was there).
class Scene3Node : public Node {
 public:
  Scene3Node(float inSharedShift, float inStart, float inPathTime, float inModelTime, float inFinaleTime,
             float inRevealDuration, float inEnd)
      : sharedShift(inSharedShift), start(inStart), pathTime(inPathTime), modelTime(inModelTime),
        finaleTime(inFinaleTime), revealDuration(inRevealDuration), end(inEnd) {}
  ~Scene3Node() override;
  void prepare() override;
  // Updates the slice shifts, directions, burst, fade and lift for t, then renders the children.
  void render(float t) override;
  const char* className() const override { return "Scene3Node"; }
  std::string describe() const override;
  // The animated values for time t (the first part of render, without drawing).
  void animate(float t);

  static constexpr int staircaseSteps = 128;
  float sharedShift, start, pathTime, modelTime, finaleTime, revealDuration, end;
  // Set by prepare(); the four colour records are owned copies of palette entries 7, 5, 2, 4.
  ColourRecord* colourCyan = nullptr;
  ColourRecord* colourBlack = nullptr;
  ColourRecord* colourKhaki = nullptr;
  ColourRecord* colourCream = nullptr;
  float scrollShift = 0.0f;  // read by the final icosahedron from its convergence on
  float burst = 0.0f;
  float groundDirection[3] = {0.0f, 0.0f, 1.0f};
  float staircaseDirection[3] = {0.0f, 0.0f, 1.0f};
  float modelDirection[3] = {0.0f, 0.0f, 1.0f};
  float rotation[9] = {};  // scratch rotation matrix, stored row by row
  BackdropNode* backdrop = nullptr;
  TransformNode* lift = nullptr;
  SliceConvergeNode* finalSolid = nullptr;
  // Owned: the solids' scale triples (11 fixed solids, then the 128 staircase steps).
  float (*scales)[3] = nullptr;
};

// Scene 4, 142.22 to 156.44 s: the pulsing icosahedron cluster and the greetings.
class MeshNode;
class PathNode;
class TransformNode;
struct ColourRecord;
struct ShaderProgram;

class Scene4Node : public Node {
 public:
  Scene4Node(float inStart, float inEnd, float inSolidScale, float inPulseAmplitude, float inWhirlAmplitude,
             float inCornerSpin)
      : start(inStart), end(inEnd), solidScale(inSolidScale), pulseAmplitude(inPulseAmplitude),
        whirlAmplitude(inWhirlAmplitude), cornerSpin(inCornerSpin) {}
  ~Scene4Node() override;
  void prepare() override;
  // Wire colour by the beat, fade and shrink in the last beats, then the children (absolute t).
  void render(float t) override;
  // In the last beat the breathing collapses by a factor each frame: from the beat's start on.
  float continuousFrom(float t) const override;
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
  Scene5Node(float inStart, float inEnd) : start(inStart), end(inEnd) {}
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
  Scene6Node(float inStart, float inEnd) : start(inStart), end(inEnd) {}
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
