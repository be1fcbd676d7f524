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
class Scene4Node : public Node {
 public:
  Scene4Node(float start, float end, float solidScale, float pulseAmplitude, float whirlAmplitude,
             float cornerSpin)
      : start(start), end(end), solidScale(solidScale), pulseAmplitude(pulseAmplitude),
        whirlAmplitude(whirlAmplitude), cornerSpin(cornerSpin) {}
  void prepare() override;
  const char* className() const override { return "Scene4Node"; }
  float start, end, solidScale, pulseAmplitude, whirlAmplitude, cornerSpin;
};

// Scene 5, 156.44 to 184.89 s: the Life family tree.
class Scene5Node : public Node {
 public:
  Scene5Node(float start, float end) : start(start), end(end) {}
  void prepare() override;
  const char* className() const override { return "Scene5Node"; }
  float start, end;
};

// Scene 6, 184.89 to 202.67 s: the closing words.
class Scene6Node : public Node {
 public:
  Scene6Node(float start, float end) : start(start), end(end) {}
  void prepare() override;
  const char* className() const override { return "Scene6Node"; }
  float start, end;
};
