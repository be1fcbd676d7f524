// Scene 2: a thousand spinning, morphing curved polygons over a flat backdrop, ending in the
// falling picture. Main thread. prepare() makes exactly 4000 random draws (x, y, corners, spin per
// polygon, in that order), before scene 3 makes any.
#include <cstdio>

#include "core/heap.h"
#include "render/backdrop_node.h"
#include "render/curved_polygon.h"
#include "render/falling_picture_node.h"
#include "scene/path_node.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/scenes.h"
#include "core/show_constants.h"

Scene2Node::~Scene2Node() {
  // The polygons only point at their records and do not read them on destruction.
  core::heapFree(colours);
  colours = nullptr;
}

void Scene2Node::prepare() {
  AppContext& a = app();

  // The camera rushes in during the first beat, then drifts; past its last key at the end of
  // the morph it follows the curve backwards.
  path = new PathNode(false);
  const float rushFrom[3] = {-200.0f, 0.0f, -50.0f};
  const float rushTo[3] = {-100.0f, 0.0f, -1.0f};
  const float drift[3] = {-110.0f, 0.0f, -3.0f};
  const float close[3] = {-110.0f, 0.0f, -0.1f};
  AddKeyframe(path, rushFrom, start);
  AddKeyframe(path, rushTo, start + show::kBeatRounded);
  AddKeyframe(path, drift, morphStart);
  AddKeyframe(path, close, morphEnd);

  RenderTarget* screenTarget = a.textures ? a.textures[1] : nullptr;
  FallingPictureNode* falling = new FallingPictureNode(screenTarget, end);
  falling->startTime = end - 1.777778f;
  falling->aspect = a.aspect;

  BackdropNode* backdrop = new BackdropNode(a.palette[0]);
  backdrop->split = 1.0f;
  backdrop->gradient = false;

  TimeWindowNode* window = new TimeWindowNode(start, end, false);
  addChild(window);
  window->addChild(falling);
  falling->addChild(backdrop);
  falling->addChild(path);

  colours = core::heapArray<ColourRecord>(std::size_t(polygonCount));
  for (int i = 0; i < polygonCount; ++i) {
    const int k = polygonCount - i;
    const float x = 256.0f * RandomUnit() - 32.0f;
    const float y = 64.0f * RandomUnit() - 32.0f;
    const float z = -0.1f * float(k);
    const float corners = 5.0f * RandomUnit() + 3.0f;
    const float grey = 0.01f * float(i);  // above 1 from polygon 100 on: OpenGL clamps it to white
    colours[i] = ColourRecord{grey, grey, grey, 0.5f, 1.0f};
    CurvedPolygonNode* polygon = new CurvedPolygonNode(&colours[i], 3.0f, corners, morphStart, morphEnd);
    const float spin = 30.0f * (2.0f * RandomUnit() - 1.0f);
    // Start angle: the depth read as degrees.
    TransformNode* turn = new TransformNode(x, y, z, 0.0f, 0.0f, 1.0f, z, spin);
    turn->addChild(polygon);
    path->addChild(turn);
  }
  Node::prepare();
}

std::string Scene2Node::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "start %.6f, morph %.6f to %.6f, end %.6f s; %d polygons", double(start),
                double(morphStart), double(morphEnd), double(end), polygonCount);
  return text;
}
