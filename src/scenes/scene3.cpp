// Scene 3: solids drawn as converging contour slices (four blocks, a 128-step random staircase
// under a glow, three icosahedra, a group of flattened ones, and the final icosahedron traced by a
// wire pen) over a two-band backdrop. Main thread. prepare() makes 256 random draws (two per
// staircase step), which follow scene 2's 4000.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/heap.h"
#include "render/backdrop_node.h"
#include "render/glow_node.h"
#include "render/mesh.h"
#include "render/mesh_node.h"
#include "scene/path_node.h"
#include "scene/rotation_matrix.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/scenes.h"
#include "core/show_constants.h"

namespace {
constexpr float kBeat = show::kBeatRounded;
constexpr int kFixedSolids = 11;  // M1 to M3, B1 to B4, I1 to I3, F

ColourRecord* copyColour(const ColourRecord* from) {
  ColourRecord* c = core::heapNew<ColourRecord>(from ? *from : ColourRecord{1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  c->a = 1.0f;
  return c;
}

// A transform that stands a solid on its head: translation, then 180 degrees about x.
TransformNode* flipped(float x, float y, float z) { return new TransformNode(x, y, z, 1.0f, 0.0f, 0.0f, 180.0f, 0.0f); }

void setDirection(float out[3], const Matrix3& rotation) {
  const float up[3] = {0.0f, 0.0f, 1.0f};
  MulMat3Vec3(out, up, rotation);
}
}  // namespace

Scene3Node::~Scene3Node() {
  // The solids point at these records and at the scale triples but never read them on
  // destruction, so freeing them before the children are released is safe.
  core::heapDelete(colourCyan);
  core::heapDelete(colourBlack);
  core::heapDelete(colourKhaki);
  core::heapDelete(colourCream);
  core::heapFree(scales);
  colourCyan = colourBlack = colourKhaki = colourCream = nullptr;
  scales = nullptr;
}

void Scene3Node::prepare() {
  AppContext& a = app();
  ColourRecord* const* palette = a.palette;

  colourCyan = copyColour(palette[7]);
  colourBlack = copyColour(palette[5]);
  colourKhaki = copyColour(palette[2]);
  colourCream = copyColour(palette[4]);
  for (int i = 0; i < 3; ++i) groundDirection[i] = staircaseDirection[i] = modelDirection[i] = i == 2 ? 1.0f : 0.0f;
  burst = 0.0f;
  scrollShift = 0.0f;  // F reads it from its convergence time on, one frame before it is written

  scales = core::heapArray<float[3]>(std::size_t(kFixedSolids) + std::size_t(staircaseSteps));
  auto scale = [&](int slot, float x, float y, float z) {
    scales[slot][0] = x;
    scales[slot][1] = y;
    scales[slot][2] = z;
    return scales[slot];
  };

  Mesh* icosahedron = a.meshes ? a.meshes[0] : nullptr;
  Mesh* tetrahedron = a.meshes ? a.meshes[1] : nullptr;
  auto solid = [&](Mesh* mesh, int slices, float convergeTime, float duration, const float* direction,
                   const float* scaleXyz, const ColourRecord* fill, const ColourRecord* wire, const float* shift,
                   const float* spacing) {
    return new SliceConvergeNode(mesh, slices, convergeTime, duration, direction, scaleXyz, fill, wire, shift, spacing);
  };

  // The flattened icosahedra in front of the camera.
  SliceConvergeNode* m1 = solid(icosahedron, 20, modelTime, kBeat, modelDirection, scale(0, 5, 2, 1.5f), colourCream,
                                colourBlack, &sharedShift, nullptr);
  SliceConvergeNode* m2 = solid(icosahedron, 15, modelTime + kBeat, kBeat, modelDirection, scale(1, 4, 4, 1.5f),
                                colourCream, colourBlack, &sharedShift, nullptr);
  SliceConvergeNode* m3 = solid(icosahedron, 6, modelTime + 0.888889f, kBeat, modelDirection, scale(2, 1, 1, 1.5f),
                                colourCream, colourBlack, &sharedShift, nullptr);
  // The four blocks.
  SliceConvergeNode* blocks[4];
  const float blockScales[4][3] = {{50, 50, 10}, {32, 12, 12}, {90, 10, 18}, {50, 16, 16}};
  for (int b = 0; b < 4; ++b) {
    blocks[b] = solid(tetrahedron, 20, start + kBeat * float(b + 1), kBeat, groundDirection,
                      scale(3 + b, blockScales[b][0], blockScales[b][1], blockScales[b][2]), colourKhaki, colourCream,
                      &sharedShift, &burst);
  }
  // The staircase, one step every half beat; the depth of each step's scale comes from its draws.
  SliceConvergeNode* steps[staircaseSteps];
  for (int i = 0; i < staircaseSteps; ++i) {
    steps[i] = solid(tetrahedron, 20, start + kBeat + 0.222222f * float(i), 0.888889f, staircaseDirection,
                     scale(kFixedSolids + i, 2, 2, 2), colourBlack, colourCyan, &sharedShift, &burst);
  }
  // The three icosahedra.
  SliceConvergeNode* ico[3];
  const float icoTime = start + 19.555556f;
  for (int k = 0; k < 3; ++k) {
    ico[k] = solid(icosahedron, 15, icoTime + kBeat * float(k), 1.777778f, groundDirection, scale(7 + k, 1, 1, 1),
                   palette[1], palette[4], &sharedShift, nullptr);
  }
  // The final icosahedron, traced by the wire pen.
  finalSolid = solid(icosahedron, 30, end - revealDuration, 1.777778f, modelDirection, scale(10, 2, 2, 2), palette[5],
                     palette[7], &scrollShift, nullptr);
  finalSolid->wireEnabled = true;
  finalSolid->progressEnabled = true;
  if (icosahedron) icosahedron->lineWidth = 2.0f * float(a.width) / 1400.0f;

  // Staircase steps: a_i places the step sideways (wider further down), b_i deepens it.
  float stepX[staircaseSteps];
  for (int i = 0; i < staircaseSteps; ++i) {
    const float ai = 2.0f * RandomUnit() - 1.0f;
    const float bi = 2.0f * RandomUnit() - 1.0f;
    stepX[i] = (1.0f + 0.07f * float(i)) * 8.0f * ai;
    scales[kFixedSolids + i][2] = 2.0f + bi;
  }

  PathNode* path = new PathNode(false);
  const float keys[6][3] = {{-5, 0, 1}, {-3, 0, 1}, {0, 0, 2}, {0, 0.3f, 10.3f}, {0, 0, 15}, {0, 0, 20}};
  const float keyTimes[6] = {-10.0f, start, pathTime, modelTime, finaleTime, end};
  for (int k = 0; k < 6; ++k) AddKeyframe(path, keys[k], keyTimes[k]);

  backdrop = new BackdropNode(palette[2]);
  backdrop->lowerTopColour = palette[0];
  backdrop->upperColour = palette[5];
  backdrop->upperTopColour = palette[1];
  backdrop->split = 0.5f;
  backdrop->gradient = true;

  GlowNode* glow = new GlowNode(a.textures ? a.textures[1] : nullptr, 1000000000.0f);
  // A fresh transparent-black clear colour; the node owns it and the one it replaces is freed.
  ColourRecord* clear = core::heapNew<ColourRecord>(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  core::heapDelete(glow->clearColour);
  glow->clearColour = clear;

  TimeWindowNode* window = new TimeWindowNode(start, end, false);
  addChild(window);
  window->addChild(backdrop);
  Node* upright = window->addChild(new TransformNode(0, 0, 0, 1, 0, 0, 90, 0));
  upright->addChild(path);
  const float blockPlaces[4][3] = {{-120.3f, -170, 0}, {-40, -170, 0}, {50, -175, 0}, {1000.3f, -177, 0}};
  for (int b = 0; b < 4; ++b)
    path->addChild(flipped(blockPlaces[b][0], blockPlaces[b][1], blockPlaces[b][2]))->addChild(blocks[b]);
  path->addChild(glow);
  for (int i = 0; i < staircaseSteps; ++i) glow->addChild(flipped(stepX[i], -float(i), 0))->addChild(steps[i]);
  path->addChild(flipped(2, 3, -4))->addChild(ico[0]);
  path->addChild(flipped(1, 2, -5))->addChild(ico[1]);
  path->addChild(flipped(-4, 1, -7))->addChild(ico[2]);
  Node* group = path->addChild(new TransformNode(0, 0, -10));
  group->addChild(m1);
  group->addChild(new TransformNode(-5, 3, -3, 1, 0, 0, 35, 0))->addChild(m1);
  group->addChild(new TransformNode(4, 3, -6))->addChild(m2);
  group->addChild(new TransformNode(-4, 3, -9))->addChild(m3);
  group->addChild(new TransformNode(0, 3, -14))->addChild(m2);
  lift = new TransformNode(0, 0, 0, 1, 0, 0, -90, 50.625f);
  upright->addChild(lift)->addChild(finalSolid);
  Node::prepare();
}

void Scene3Node::animate(float t) {
  // Shared slice shift: the planes sweep by -1 and back over four beats from T.
  const float sweepStart = start + 14.222222f;
  if (t > sweepStart) {
    if (t >= sweepStart + 1.777778f) {
      sharedShift = 0.0f;
    } else {
      const float d = t - sweepStart;
      if (d < 0.888889f) {
        const float u = d / 0.888889f;
        sharedShift = -u * u * (3.0f - 2.0f * u);
      } else {
        const float u = (t - sweepStart - 0.888889f) / 0.888889f;
        sharedShift = u * u * (3.0f - 2.0f * u) - 1.0f;
      }
    }
  } else {
    sharedShift = 0.0f;  // the value it holds until the sweep starts
  }

  // Final reveal: the wire pen draws F over the last eight beats while its planes scroll.
  const float revealStart = end - revealDuration;
  if (finalSolid) {
    if (t > revealStart) {
      finalSolid->progress = 1.0f - (end - t) / revealDuration;
      scrollShift = std::fmod(t, 2.0f / float(finalSolid->sliceCount));
    } else {
      finalSolid->progress = 0.0f;
      scrollShift = 0.0f;
    }
  }

  Matrix3 r;
  setIdentity(r);
  // Slice direction of the flattened icosahedra and of F.
  if (t > modelTime) {
    rotationMatrix(r, r, -0.2f * t, -0.25f * t, 0.0f);
    setDirection(modelDirection, r);
  } else {
    modelDirection[0] = modelDirection[1] = 0.0f;
    modelDirection[2] = 1.0f;
  }

  // Burst and fade.
  const float burstStart = finaleTime + 7.111111f;
  float q = 1.0f;
  if (t <= burstStart) {
    burst = 0.0f;
  } else {
    burst = (t - burstStart) * (t - burstStart);
    q = (end - t) / 7.111111f;
    if (q > 1.0f) q = 1.0f;
  }
  for (ColourRecord* c : {colourBlack, colourCyan, colourCream, colourKhaki})
    if (c) c->a = q;
  if (backdrop) backdrop->split = 1.0f - 0.5f * q;

  // The staircase's slice direction turns during the finale.
  if (t > finaleTime) {
    const float d = t - finaleTime;
    rotationMatrix(r, r, 0.33f * d, 0.33f * d, 0.1f * d);
    setDirection(staircaseDirection, r);
  } else {
    staircaseDirection[0] = staircaseDirection[1] = 0.0f;
    staircaseDirection[2] = 1.0f;
  }
  std::memcpy(rotation, r.m, sizeof rotation);

  // F rises through y = 0 half a beat before the end.
  if (lift) lift->y = 5.0f * (1.0f - (end - t)) - 2.5f;
}

void Scene3Node::render(float t) {
  animate(t);
  renderChildren(t);
}

std::string Scene3Node::describe() const {
  char text[200];
  std::snprintf(text, sizeof text, "start %.6f, path %.6f, models %.6f, finale %.6f, reveal %.6f, end %.6f s",
                double(start), double(pathTime), double(modelTime), double(finaleTime), double(revealDuration),
                double(end));
  return text;
}
