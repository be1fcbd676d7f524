// Scene 4: twelve lit, textured icosahedra on the corners of a larger one, spinning, whirling
// and breathing, their wires flashing cyan and orange by the beat, the greetings flying past,
// all under the motion blur; the solids fade over the last four beats and shrink in the last.
// Main thread. The collapse of the breathing in the last beat depends on the frame rate.
#include <cmath>

#include "core/heap.h"
#include "render/mesh_node.h"
#include "render/motion_blur_node.h"
#include "render/polyhedra.h"
#include "render/text_cycler.h"
#include "scene/app_context.h"
#include "scene/light_node.h"
#include "scene/material_node.h"
#include "scene/path_node.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/scenes.h"
#include "scenes/spin_pulse_nodes.h"
#include "scenes/word_lists.h"
#include "core/show_constants.h"

namespace {
constexpr float kBeat = show::kBeatRounded;
constexpr float kTwoBeats = 0.888889f;
constexpr float kFourBeats = 1.777778f;
const float kGreetingEnd[3] = {45.0f, -35.0f, 116.0f};
const float kGreetingStart[3] = {-45.0f, 35.0f, -116.0f};
const float kNoSliceDirection[3] = {0.0f, 1.0f, 0.0f};

ColourRecord* newColour(const ColourRecord& value) {
  return core::heapNew<ColourRecord>(value);
}
}  // namespace

Scene4Node::~Scene4Node() {
  releaseChildren();  // the nodes below point at the records freed next
  core::heapDelete(fadeColour);
  core::heapDelete(greetingColour);
}

void Scene4Node::prepare() {
  if (prepared_) return;
  AppContext& a = app();
  cyan = a.palette[7];
  fadeColour = newColour(a.palette[1] ? *a.palette[1] : ColourRecord{0.254902f, 0.450980f, 0.470588f, 1.0f, 1.0f});
  pulseSource = &pulseAmplitude;

  Node* window = addChild(new TimeWindowNode(start, end, true));

  path = new PathNode(false);
  const float keys[8][4] = {
      {-1.0f, 0.0f, 0.0f, 0.0f},       {0.0f, 0.0f, 0.0f, 0.0f},          {1.777778f, 0.0f, -0.1f, -3.0f},
      {3.555556f, 0.0f, -6.1f, -6.0f}, {7.111111f, 0.0f, -8.1f, -12.0f},  {10.666667f, 0.0f, -10.1f, -18.0f},
      {end - start, 0.0f, -12.0f, -22.3f}, {15.222222f, 0.0f, -15.1f, -24.0f},
  };
  for (const auto& k : keys) AddKeyframe(path, &k[1], k[0]);

  LightNode* light1 = new LightNode(1);
  *light1->position = ColourRecord{-3.0f, 1.0f, 2.0f, 0.0f, 1.0f};
  LightNode* light0 = new LightNode(0);
  MaterialNode* material = new MaterialNode();
  SpinNode* whirl = new SpinNode(0.0f, 0.0f, 1.0f, 300.0f, whirlAmplitude, kFourBeats, kFourBeats);

  TextCyclerNode* greetings =
      new TextCyclerNode(0.222222f, kBeat, 0.0f, greetingList, greetingListLength, kGreetingEnd, kGreetingStart);
  greetingColour = newColour(ColourRecord{0.0f, 1.0f, 1.0f, 0.5f, 1.0f});
  greetings->colour = greetingColour;
  greetings->initialText = greetingList[cyclerInitialEntry];

  MotionBlurNode* blur = new MotionBlurNode(a.textures ? a.textures[1] : nullptr, 1000000000.0f, true);
  // The blur is the first thing the frame draws, its sub-frames cleared with the frame's colour.
  blur->boundedAverages = true;
  TransformNode* textPlace = new TransformNode(0.0f, 1.3f, -3.0f);

  scale[0] = scale[1] = scale[2] = solidScale;
  solid = new MeshNode(a.meshes ? a.meshes[0] : nullptr, true, true, a.patterns ? a.patterns[0] : nullptr, false, 10,
                       kNoSliceDirection, scale, a.palette[1], a.palette[7]);

  SpinNode* turn = new SpinNode(0.3f, 1.0f, 0.0f, -20.0f, 0.0f, kFourBeats, 0.44178647f);
  TransformNode* back = new TransformNode(0.0f, 0.0f, -10.0f);

  window->addChild(blur);
  blur->addChild(textPlace);
  textPlace->addChild(greetings);
  blur->addChild(path);
  path->addChild(back);
  back->addChild(turn);
  turn->addChild(light0);
  light0->addChild(light1);
  light1->addChild(whirl);
  whirl->addChild(material);
  for (const float* v : icosahedronVertices) {
    PulseNode* pulse = new PulseNode(v[0], v[1], v[2], 2.0818696f, 0.44178647f, pulseSource);
    SpinNode* corner = new SpinNode(v[1], v[2], v[0], cornerSpin, 0.0f, kFourBeats, 7.111111f);
    material->addChild(pulse);
    pulse->addChild(corner);
    corner->addChild(solid);
  }
  Node::prepare();
}

void Scene4Node::animate(float t) {
  if (!solid) return;
  AppContext& a = app();
  const float b = std::fmod(t, kTwoBeats);
  solid->wireColour = b <= kBeat ? cyan : a.palette[8];
  if (t > end - kFourBeats) {
    fadeColour->a = (end - t) / kFourBeats;
    solid->fillColour = fadeColour;
    if (t > end - kBeat) {
      const float g = (end - t) / kBeat;
      scale[0] = scale[1] = scale[2] = solidScale * g;
      pulseAmplitude *= g;
    } else {
      scale[0] = scale[1] = scale[2] = solidScale;
    }
  } else {
    solid->fillColour = a.palette[1];
  }
}

float Scene4Node::continuousFrom(float t) const {
  if (t > end - kBeat && t <= end) return end - kBeat;
  return Node::continuousFrom(t);
}

void Scene4Node::render(float t) {
  animate(t);
  renderChildren(t);
}
