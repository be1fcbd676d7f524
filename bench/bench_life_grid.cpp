// Life grid costs on the show's largest field (256 x 64): one generation step, the per-frame
// claim search plus square building, and the replay after a jump back over 256 generations.
#include <benchmark/benchmark.h>

#include <random>

#include "render/life_grid.h"

namespace {
LifeGridNode* randomField() {
  auto* grid = new LifeGridNode(256, 64, 600.0f, 150.0f, 3, nullptr, nullptr, 0.222222f);
  std::mt19937 random(1234u);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x)
      if (random() % 4 == 0) grid->setCell(0, x, y, 1);
  return grid;
}
}  // namespace

static void BM_GenerationStep(benchmark::State& state) {
  LifeGridNode* grid = randomField();
  int from = 0;
  for (auto _ : state) {
    grid->computeGeneration(from, (from + 1) % 3);
    from = (from + 1) % 3;
    benchmark::ClobberMemory();
  }
  grid->release();
}
BENCHMARK(BM_GenerationStep);

static void BM_ClaimAndSquaresPerFrame(benchmark::State& state) {
  LifeGridNode* grid = randomField();
  grid->advanceTo(10);
  LifeSquare squares[4];
  for (auto _ : state) {
    grid->claimMoves(10);
    int total = 0;
    for (int y = 0; y < grid->rows; ++y)
      for (int x = 0; x < grid->columns; ++x) total += grid->cellSquares(10, x, y, 0.6f, squares);
    benchmark::DoNotOptimize(total);
  }
  grid->release();
}
BENCHMARK(BM_ClaimAndSquaresPerFrame);

static void BM_ReplayAfterJumpBack(benchmark::State& state) {
  LifeGridNode* grid = randomField();
  for (auto _ : state) {
    grid->advanceTo(256);
    grid->advanceTo(0);  // older than the planes hold: replays from the start pattern
  }
  grid->release();
}
BENCHMARK(BM_ReplayAfterJumpBack);
BENCHMARK_MAIN();
