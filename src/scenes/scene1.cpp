// Scene 1: the 256 x 64 Life field with its seeds, the eased start, the camera flight and the four
// credit lines, under motion blur and glow. Main thread; prepare() and render() need the GL
// context current only for drawing (building touches no GL state).
#include <cstdio>

#include "core/show_constants.h"
#include "render/glow_node.h"
#include "render/life_grid.h"
#include "render/life_text.h"
#include "render/motion_blur_node.h"
#include "render/shader_program.h"
#include "scene/app_context.h"
#include "scene/path_node.h"
#include "scenes/builders.h"
#include "scenes/scenes.h"

namespace {
constexpr float kFieldSize = 150.0f;             // the field's height in world units; its width is 4 x this
constexpr float kCell = 4.0f * kFieldSize / 256;  // 2.34375 units, square cells
constexpr float kHalfBeat = 0.222222f;
constexpr float kBeat = show::kBeatRounded;

struct Seed {
  int column, row;
  const LifePattern* pattern;
};
}  // namespace

void Scene1Node::prepare() {
  AppContext& a = app();

  // The field: generations every half beat, drawn as rings in the palette's teal.
  grid = new LifeGridNode(256, 64, 4.0f * kFieldSize, kFieldSize, 3, a.palette[1],
                          a.programs ? a.programs[programSlot::disc] : nullptr, kHalfBeat);

  // The two fixed points of the flight.
  pointA[0] = -28.125f;
  pointA[1] = -84.375f;
  pointA[2] = 3.0f;
  pointC[0] = kFieldSize - 4.0f * kFieldSize;
  pointC[1] = -0.5f * kFieldSize;
  pointC[2] = -kFieldSize;

  // The camera glides from the field's left end to its right and back to A, on the real clock.
  path = new PathNode(true);
  const float beforeA[3] = {pointA[0] - 10.0f, pointA[1], pointA[2]};
  const float overVextal[3] = {-12 * kCell, -32 * kCell, -120.0f};
  const float vextalEnd[3] = {-42 * kCell, -30 * kCell, -120.0f};
  const float towardsKr14[3] = {-90 * kCell, -35 * kCell, -120.0f};
  const float overKr14[3] = {-120 * kCell, -32 * kCell, -120.0f};
  AddKeyframe(path, beforeA, -10.0f);
  AddKeyframe(path, pointA, start);
  AddKeyframe(path, overVextal, textStart);
  AddKeyframe(path, vextalEnd, textStart + 17.777778f);
  AddKeyframe(path, towardsKr14, textStart + 21.333333f);
  AddKeyframe(path, overKr14, textStart + 28.444444f);
  AddKeyframe(path, pointC, end - kBeat);
  AddKeyframe(path, pointA, end);
  grid->keepOnTwo = true;

  // Seeds in the first generation plane.
  const Seed seeds[] = {
      {5, 32, &Pattern3},   {10, 32, &Pattern6A},   {20, 42, &Pattern5A},  {20, 22, &Pattern5A},
      {25, 40, &Pattern5C}, {40, 35, &Pattern6A},   {50, 45, &Pattern5A},  {37, 40, &Pattern5A},
      {50, 12, &Pattern3},  {55, 54, &Pattern3},    {60, 24, &Pattern3},   {61, 14, &Pattern3},
      {80, 20, &Pattern5A}, {90, 50, &Pattern5B},   {85, 20, &Pattern5B},  {110, 30, &Pattern5C},
      {130, 50, &Pattern6A}, {155, 32, &Pattern144}, {185, 55, &Pattern6A}, {190, 10, &Pattern6A},
      {230, 10, &Pattern5C},
  };
  for (const Seed& seed : seeds) StampPattern(grid, seed.column, seed.row, *seed.pattern);

  // The credit lines. "code:" (rows 11 to 18) and "cedo42" (rows 9 to 16) share columns 190 to
  // 218: the second assembles over the first as it dissolves.
  LifeTextNode* vextal = new LifeTextNode(grid, 12, 35, "VEXTAL", textStart, textStart + 17.777778f);
  LifeTextNode* kr14 = new LifeTextNode(grid, 90, 32, "KR14", textStart + 21.333333f, textStart + 28.444444f);
  LifeTextNode* code = new LifeTextNode(grid, 190, 11, "code:", end - 10.666667f, end - 5.333333f);
  LifeTextNode* handle = new LifeTextNode(grid, 190, 9, "cedo42", end - 5.333333f, end);

  RenderTarget* screenTarget = a.textures ? a.textures[1] : nullptr;
  MotionBlurNode* blur = new MotionBlurNode(screenTarget, end - kBeat, false);
  blur->startTime = 1.777778f;
  // The field keeps only three generations: sub-frames reach back at most one generation.
  blur->setSpreadLimit(grid->period);

  GlowNode* glow = new GlowNode(screenTarget, end - kBeat);
  glow->glowBlur = 0.4f * float(a.width);
  glow->glowBlend = 0.95f;
  glow->glowStrength = 1.3f;
  glow->startTime = 3.555556f;

  TimeWindowNode* window = new TimeWindowNode(start, end, false);

  addChild(window);
  window->addChild(path);
  path->addChild(blur);
  blur->addChild(grid);
  path->addChild(glow);
  glow->addChild(vextal);
  glow->addChild(kr14);
  glow->addChild(code);
  glow->addChild(handle);
  Node::prepare();
}

float Scene1Node::easedTime(float t) const {
  if (t < textStart) {
    float u = t / textStart;
    float s = u * u * (3.0f - 2.0f * u);
    return t * s * s;
  }
  return t;
}

void Scene1Node::render(float t) {
  if (path) path->curveTime = t;
  renderChildren(easedTime(t));
}

std::string Scene1Node::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "start %.6f, text start %.6f, end %.6f s; field eased before the text start",
                double(start), double(textStart), double(end));
  return text;
}
