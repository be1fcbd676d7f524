// Scene 6: an orange Life field of 128 x 64 cells settles back from near the viewer during the
// first second while the closing words fly from far behind the picture past the viewer, tilted
// by 45 degrees; white flash in, fade to black over the last second. Main thread.
#include <algorithm>

#include "core/heap.h"
#include "render/fade_node.h"
#include "render/glow_node.h"
#include "render/life_grid.h"
#include "render/motion_blur_node.h"
#include "render/shader_program.h"
#include "render/text_cycler.h"
#include "scene/app_context.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/life_patterns.h"
#include "scenes/scenes.h"
#include "scenes/word_lists.h"
#include "core/show_constants.h"

namespace {
const float kWordEnd[3] = {45.0f, -35.0f, 116.0f};
const float kWordStart[3] = {-45.0f, 35.35f, -116.0f};

struct Seed {
  int column, row;
  const LifePattern* pattern;
};
}  // namespace

Scene6Node::~Scene6Node() {
  releaseChildren();  // the grid points at the colour
  core::heapDelete(fieldColour);
}

float Scene6Node::zoomAt(float t) const {
  return std::clamp((1.0f - (t - start)) * 10.0f, 0.0f, 15.0f);
}

void Scene6Node::prepare() {
  if (prepared_) return;
  AppContext& a = app();
  FadeNode* fade = new FadeNode(start, end, 1.0f);

  fieldColour = core::heapNew<ColourRecord>(1.0f, 0.627451f, 0.0f, 1.0f, 1.0f);
  LifeGridNode* field = new LifeGridNode(128, 64, 18.0f, 9.0f, 3, fieldColour,
                                         a.programs ? a.programs[programSlot::disc] : nullptr, 1.0f);
  field->period = show::kBeatRounded;
  for (int k = 0; k <= 6; ++k) StampPattern(field, 34 + 10 * k, 10 * k, Pattern5A);
  const Seed seeds[] = {
      {44, 44, &Pattern64}, {34, 50, &Pattern6B}, {35, 43, &Pattern6A},  {40, 43, &Pattern3},
      {62, 0, &Pattern86},  {35, 32, &Pattern12}, {85, 10, &Pattern56},  {75, 20, &Pattern28},
      {10, 40, &Pattern70}, {0, 20, &Pattern76},  {32, 15, &Pattern40},  {90, 45, &Pattern16},
      {93, 30, &Pattern42}, {100, 0, &Pattern140}, {100, 35, &Pattern147},
  };
  for (const Seed& s : seeds) StampPattern(field, s.column, s.row, *s.pattern);

  MotionBlurNode* blur = new MotionBlurNode(a.textures ? a.textures[1] : nullptr, 1000000000.0f, true);
  // The blur is the first thing the frame draws, its sub-frames cleared with the frame's colour.
  blur->boundedAverages = true;
  GlowNode* glow = new GlowNode(a.textures ? a.textures[1] : nullptr, 1000000000.0f);
  glow->glowBlend = 0.95f;
  glow->glowStrength = 1.3f;
  TransformNode* tilt = new TransformNode(0.0f, 0.0f, -4.0f, 0.0f, 0.0f, 1.0f, 45.0f, 0.0f);
  TextCyclerNode* words =
      new TextCyclerNode(show::kBeatRounded, 0.888889f, 0.0f, closingWordList, closingWordCount, kWordEnd, kWordStart);
  words->initialText = greetingList[cyclerInitialEntry];
  zoom = new TransformNode(-9.0f, -4.5f, 10.0f);

  addChild(fade);
  fade->addChild(blur);
  blur->addChild(tilt);
  tilt->addChild(words);
  fade->addChild(glow);
  glow->addChild(zoom);
  zoom->addChild(field);
  Node::prepare();
}

void Scene6Node::render(float t) {
  if (zoom) zoom->z = zoomAt(t);
  renderChildren(t);
}
