// Scene 5: a flat 60 x 60 field of thin orange-brown rings runs a glider one generation per
// beat, and in front of it, turning about the vertical axis, the same seed's history tree grows
// one layer per beat while the camera path climbs with it; everything glows, with a white flash
// in and a fade to black out (0.25 s edges). Main thread.
#include "core/heap.h"
#include "render/fade_node.h"
#include "render/glow_node.h"
#include "render/life_grid.h"
#include "render/shader_program.h"
#include "render/shader_sources.h"
#include "scene/app_context.h"
#include "scene/path_node.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/life_history.h"
#include "scenes/life_patterns.h"
#include "scenes/scenes.h"
#include "core/show_constants.h"

namespace {
// Hard-edged ring: squared distance from the cell centre between 0.1 and 0.2 takes the vertex
// colour; every other fragment is discarded (an unwritten gl_FragColor is garbage on Mesa).
constexpr const char* kRingFragment =
    "varying vec2 tc;void main(){vec2 stc=tc + vec2(-0.5,-0.5);float i=(stc.x*stc.x)+(stc.y*stc.y);"
    "if(i<0.2&&i>0.1)gl_FragColor=gl_Color;else discard;}";
}  // namespace

Scene5Node::~Scene5Node() {
  releaseChildren();  // the grid points at the program and the colour
  if (ringProgram) {
    deleteProgram(*ringProgram);
    core::heapDelete(ringProgram);
  }
  core::heapDelete(ringColour);
}

void Scene5Node::prepare() {
  if (prepared_) return;
  AppContext& a = app();

  path = new PathNode(false);
  const float keys[9][4] = {
      {-10.0f, -30.0f, 0.0f, -29.0f},      {1.777778f, -30.0f, -2.0f, -30.0f},  {3.555556f, -30.0f, -4.0f, -30.0f},
      {5.333333f, -30.0f, -6.3f, -30.3f},  {7.111111f, -30.0f, -15.0f, -30.0f}, {10.666667f, -30.0f, -20.0f, -30.0f},
      {12.444444f, -30.0f, -24.0f, -30.0f}, {14.222222f, -30.0f, -24.0f, -30.0f}, {end - start, -30.0f, -25.0f, -34.0f},
  };
  for (const auto& k : keys) AddKeyframe(path, &k[1], k[0]);

  GlowNode* glow = new GlowNode(a.textures ? a.textures[1] : nullptr, 1000000000.0f);
  glow->glowStrength = 1.5f;
  glow->glowBlend = 1.5f;

  ringProgram = core::heapNew<ShaderProgram>();
  createProgram(*ringProgram, kRingFragment, shaders::sharedVertex);

  ringColour = core::heapNew<ColourRecord>(0.501961f, 0.313725f, 0.0f, 0.3f, 1.0f);
  LifeGridNode* rings = new LifeGridNode(60, 60, 40.0f, 40.0f, 3, ringColour, ringProgram, 1.0f);
  rings->period = show::kBeatRounded;
  StampPattern(rings, 30, 30, Pattern5C);

  FadeNode* fade = new FadeNode(start, end, 0.25f);
  TransformNode* centre = new TransformNode(-20.0f, -20.0f, 0.0f);
  LifeHistoryNode* tree = new LifeHistoryNode(show::kBeatRounded);
  TransformNode* turn = new TransformNode(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 30.0f);

  addChild(fade);
  fade->addChild(glow);
  glow->addChild(centre);
  centre->addChild(rings);
  glow->addChild(turn);
  turn->addChild(path);
  path->addChild(tree);
  Node::prepare();
}
