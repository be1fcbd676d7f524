// Costs of scenes 4 to 6 on the current GL driver (llvmpipe under Xvfb, or the offscreen
// driver), one frame each at the window's size (640 x 480 by default), frames one 60th of a
// second apart as in a video; and building the history tree (no GL). Each frame ends with
// glFinish so the software rasteriser's work is counted.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

#include "bench_gl.h"
#include "platform/window.h"
#include "render/gl_extensions.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "scenes/life_history.h"
#include "scenes/scenes.h"

namespace {
// The show's frame set-up around one scene at show time t.
void showFrame(Node& scene, float t) {
  const ColourRecord* bg = app().palette[0];
  glViewport(0, 0, app().width, app().height);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glClearColor(bg->r, bg->g, bg->b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(app().width) / double(app().height), 0.01, 14000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -10.0f);
  scene.render(t);
  glFinish();
}

template <class S>
void sceneFrames(benchmark::State& state, S* scene, float from, float to) {
  if (!openContext()) {
    state.SkipWithError("no GL context");
    return;
  }
  Node holder;
  holder.addChild(scene);
  scene->prepare();
  float t = from;
  for (auto _ : state) {
    showFrame(*scene, t);
    t += 1.0f / 60.0f;
    if (t >= to) t = from;
  }
  holder.releaseChildren();
}

void BM_Scene4Frame(benchmark::State& state) {
  sceneFrames(state, new Scene4Node(142.222229f, 156.444443f, 5.0f, 10.0f, 300.0f, 300.0f), 143.0f, 153.0f);
}
void BM_Scene5Frame(benchmark::State& state) {
  sceneFrames(state, new Scene5Node(156.444443f, 184.888885f), 170.0f, 180.0f);
}
void BM_Scene6Frame(benchmark::State& state) {
  sceneFrames(state, new Scene6Node(184.888885f, 202.666672f), 188.0f, 198.0f);
}

void BM_HistoryTreeBuild(benchmark::State& state) {
  LifeHistoryNode tree;
  for (auto _ : state) {
    tree.buildTree();
    benchmark::DoNotOptimize(tree.indexCount);
  }
}
}  // namespace

BENCHMARK(BM_Scene4Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene5Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene6Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryTreeBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
