// Per-frame CPU work of the curved polygons (scene 2 rebuilds a thousand of them every frame)
// and of a Life text's dot update over a 256 x 64 grid. No GL: geometry and states only.
#include <benchmark/benchmark.h>

#include "render/curved_polygon.h"
#include "render/life_grid.h"
#include "render/life_text.h"
#include "scenes/builders.h"

static void BM_CurvedPolygonRebuildThousand(benchmark::State& state) {
  static CurvedPolygon shapes[1000];
  float t = 30.0f;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) shapes[i].build(3.0f + 5.0f * float(i % 97) / 97.0f + 0.1f * t);
    t += 1.0f / 60.0f;
    if (t > 40.0f) t = 30.0f;
    benchmark::DoNotOptimize(shapes[999].positions);
  }
}
BENCHMARK(BM_CurvedPolygonRebuildThousand);

static void BM_LifeTextFrame(benchmark::State& state) {
  LifeGridNode* grid = new LifeGridNode(256, 64, 600.0f, 150.0f, 3, nullptr, nullptr, 0.222222f);
  StampPattern(grid, 155, 32, Pattern144);
  StampPattern(grid, 10, 32, Pattern6A);
  LifeTextNode* text = new LifeTextNode(grid, 12, 35, "VEXTAL", 0.0f, 1e9f);
  grid->advanceTo(40);
  float t = 40 * 0.222222f;
  int dots = 0;
  for (auto _ : state) {
    text->updateDots(t, [&](int, int, float) { ++dots; });
    benchmark::DoNotOptimize(dots);
  }
  text->release();
  grid->release();
}
BENCHMARK(BM_LifeTextFrame);

BENCHMARK_MAIN();
