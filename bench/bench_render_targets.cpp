// Costs of the post-processing passes at 640 x 480 on the current GL driver (llvmpipe under
// Xvfb, or the offscreen driver): the glow's three full-screen passes, the motion blur at normal
// and high quality over a trivial subtree, and the slices of a ten-slice icosahedron. Each
// iteration ends with glFinish so the GPU (or software rasteriser) work is counted.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "bench_gl.h"
#include "platform/window.h"
#include "render/gl_extensions.h"
#include "render/glow_node.h"
#include "render/mesh.h"
#include "render/mesh_node.h"
#include "render/motion_blur_node.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"

namespace {
// A full-screen quad in a flat colour: the cheapest subtree that fills every pixel.
class FlatNode : public Node {
 public:
  void render(float) override {
    glColor4f(0.8f, 0.4f, 0.2f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
};

void runNode(benchmark::State& state, Node* node) {
  float t = 1.0f;
  node->render(t);  // the first draw compiles the driver's shader variants: not counted
  glFinish();
  for (auto _ : state) {
    glViewport(0, 0, app().width, app().height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    node->render(t);
    glFinish();
    t += 1.0f / 60.0f;
  }
  node->release();
}
}  // namespace

static void BM_Glow(benchmark::State& state) {
  if (!openContext()) return state.SkipWithError("no GL context");
  GlowNode* glow = new GlowNode(app().textures[1], 1e9f);
  glow->addChild(new FlatNode());
  runNode(state, glow);
}
BENCHMARK(BM_Glow)->Unit(benchmark::kMillisecond);

static void BM_MotionBlur(benchmark::State& state) {
  if (!openContext()) return state.SkipWithError("no GL context");
  MotionBlurNode* blur = new MotionBlurNode(app().textures[1], 1e9f, state.range(0) != 0);
  blur->addChild(new FlatNode());
  runNode(state, blur);
}
BENCHMARK(BM_MotionBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_TenSlices(benchmark::State& state) {
  if (!openContext()) return state.SkipWithError("no GL context");
  static const float dir[3] = {0, 0.6f, 0.8f}, scale[3] = {3, 3, 3};
  MeshNode* node = new MeshNode(app().meshes[0], false, false, nullptr, true, 10, dir, scale, app().palette[3],
                                app().palette[8]);
  node->sliceSpacing = 0.3f;
  runNode(state, node);
}
BENCHMARK(BM_TenSlices)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
