// Life grid: the automaton against known Life patterns and published populations, the
// animation squares against the easing formulas, and rendered frames checked by pixels.
#include <GL/gl.h>

#include <set>
#include <utility>
#include <vector>

#include "render/life_grid.h"
#include "render/shader_program.h"
#include "render/shader_sources.h"
#include "scene/app_context.h"
#include "support/gl_test.h"

namespace {
using Cells = std::set<std::pair<int, int>>;

LifeGridNode* makeGrid(int columns, int rows, float cell = 1.0f, int layers = 3) {
  return new LifeGridNode(columns, rows, columns * cell, rows * cell, layers, nullptr, nullptr, 1.0f);
}

void stamp(LifeGridNode* grid, const Cells& cells, int dx = 0, int dy = 0) {
  for (auto [x, y] : cells) grid->setCell(grid->currentPlane(), x + dx, y + dy, 1);
}

Cells liveCells(const LifeGridNode* grid, int plane) {
  Cells live;
  for (int y = 0; y < grid->rows; ++y)
    for (int x = 0; x < grid->columns; ++x)
      if (grid->cellAt(plane, x, y) > 0) live.insert({x, y});
  return live;
}

Cells shifted(const Cells& cells, int dx, int dy, int columns, int rows) {
  Cells out;
  for (auto [x, y] : cells) out.insert({((x + dx) % columns + columns) % columns, ((y + dy) % rows + rows) % rows});
  return out;
}

// Known patterns (x right, y = row index).
const Cells kBlinker = {{3, 4}, {4, 4}, {5, 4}};
const Cells kBlinkerTurned = {{4, 3}, {4, 4}, {4, 5}};
const Cells kBlock = {{2, 2}, {3, 2}, {2, 3}, {3, 3}};
// Moves by (+1, +1) every four generations.
const Cells kGlider = {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
const Cells kRPentomino = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {1, 2}};
}  // namespace

TEST(LifeRuleTest, BlinkerHasPeriodTwoAndBlockStays) {
  struct Case {
    const char* name;
    Cells start;
    std::vector<Cells> expected;  // generations 1, 2, ...
  } cases[] = {
      {"blinker", kBlinker, {kBlinkerTurned, kBlinker, kBlinkerTurned, kBlinker}},
      {"block", kBlock, {kBlock, kBlock, kBlock, kBlock}},
  };
  for (const Case& c : cases) {
    LifeGridNode* grid = makeGrid(8, 8);
    stamp(grid, c.start);
    for (std::size_t g = 1; g <= c.expected.size(); ++g) {
      ASSERT_TRUE(grid->advanceTo(int(g) - 1));
      EXPECT_EQ(liveCells(grid, grid->planeOf(int(g))), c.expected[g - 1]) << c.name << " generation " << g;
    }
    grid->release();
  }
}

TEST(LifeRuleTest, GliderMovesOneCellDiagonallyEveryFourGenerationsAndWraps) {
  LifeGridNode* grid = makeGrid(8, 8);
  stamp(grid, kGlider, 4, 4);
  // After 4k generations it sits k cells further right and up, wrapping across both edges;
  // after 32 it is back where it started.
  for (int k = 1; k <= 8; ++k) {
    grid->advanceTo(4 * k - 1);
    EXPECT_EQ(liveCells(grid, grid->planeOf(4 * k)), shifted(kGlider, 4 + k, 4 + k, 8, 8)) << "k " << k;
  }
  EXPECT_EQ(grid->generation, 32);
  grid->release();
}

// Populations of the R-pentomino, generations 0 to 6 (the published sequence starts
// 5, 6, 7, 9, 8, 9, 12); 60 x 60 is wide enough that nothing wraps so early.
TEST(LifeRuleTest, RPentominoPopulationsOnA60By60Torus) {
  const int populations[] = {5, 6, 7, 9, 8, 9, 12};
  LifeGridNode* grid = makeGrid(60, 60);
  stamp(grid, kRPentomino, 30, 30);
  EXPECT_EQ(liveCells(grid, 0).size(), 5u);
  for (int g = 1; g < 7; ++g) {
    grid->advanceTo(g - 1);
    EXPECT_EQ(int(liveCells(grid, grid->planeOf(g)).size()), populations[g]) << "generation " << g;
  }
  grid->release();
}

TEST(LifeRuleTest, BirthsAreMarkedTwoAndSurvivorsOne) {
  LifeGridNode* grid = makeGrid(8, 8);
  stamp(grid, kBlinker);
  grid->advanceTo(0);
  EXPECT_EQ(grid->cellAt(1, 4, 4), 1);
  EXPECT_EQ(grid->cellAt(1, 4, 3), 2);
  EXPECT_EQ(grid->cellAt(1, 4, 5), 2);
  EXPECT_EQ(grid->cellAt(1, 3, 4), 0);
  grid->release();
}

// A dead cell with exactly two live neighbours: cleared normally, left as its target plane
// held it (a value from layerCount generations before) with keepOnTwo.
TEST(LifeRuleTest, KeepOnTwoLeavesTheTargetByteAlone) {
  for (bool keep : {false, true}) {
    LifeGridNode* grid = makeGrid(8, 8);
    grid->keepOnTwo = keep;
    grid->setCell(0, 0, 0, 1);
    grid->setCell(0, 2, 0, 1);  // cell (1, 1) has exactly these two neighbours
    grid->setCell(1, 1, 1, 2);  // left over in the target plane
    grid->computeGeneration(0, 1);
    EXPECT_EQ(grid->cellAt(1, 1, 1), keep ? 2 : 0) << "keepOnTwo " << keep;
    grid->release();
  }
}

TEST(LifeAdvanceTest, JumpsForwardAndBackGiveTheGenerationsOfContinuousPlay) {
  LifeGridNode* grid = makeGrid(8, 8);
  stamp(grid, kGlider);
  ASSERT_TRUE(grid->advanceTo(40));  // a jump of 40 periods: all computed, in order
  EXPECT_EQ(grid->generation, 41);
  EXPECT_EQ(liveCells(grid, grid->planeOf(40)), shifted(kGlider, 10, 10, 8, 8));
  // Still in the planes: nothing recomputed.
  ASSERT_TRUE(grid->advanceTo(39));
  EXPECT_EQ(grid->generation, 41);
  // Older than the planes hold: replayed from the start pattern.
  ASSERT_TRUE(grid->advanceTo(8));
  EXPECT_EQ(liveCells(grid, grid->planeOf(8)), shifted(kGlider, 2, 2, 8, 8));
  EXPECT_EQ(liveCells(grid, grid->planeOf(9)).size(), 5u);
  EXPECT_FALSE(grid->advanceTo(-1));
  grid->release();
}

// Squares of chosen cells at chosen phases, against the easing formulas:
// slide e = p^2 (3 - 2p); growth s = 0 before half, then 2 (p - 1/2); shrink side 1 - p.
TEST(LifeAnimationTest, SquaresFollowTheFormulas) {
  const float c = 2.0f;  // cell side in model units
  struct Expect {
    int x, y;
    float phase;
    std::vector<LifeSquare> squares;
  };
  struct Case {
    const char* name;
    Cells start;
    std::vector<Expect> cells;
  };
  const float e25 = 0.25f * 0.25f * 2.5f, e50 = 0.5f;
  Case cases[] = {
      // The two dying ends slide into the two newborns: the bar turns by a quarter.
      {"blinker",
       kBlinker,
       {{3, 4, 0.25f, {{3 * c + c * e25, 4 * c - c * e25, c}}},
        {5, 4, 0.25f, {{5 * c - c * e25, 4 * c + c * e25, c}}},
        {4, 4, 0.25f, {{4 * c, 4 * c, c}}},
        {4, 3, 0.75f, {}},  // claimed: the sliding cell covers it
        {4, 5, 0.75f, {}},
        {0, 0, 0.5f, {}}}},
      // A birth with nobody dying next to it grows from the centre in the second half.
      {"L-tromino",
       {{1, 1}, {2, 1}, {1, 2}},
       {{2, 2, 0.25f, {{2.5f * c, 2.5f * c, 0.0f}}},
        {2, 2, 0.75f, {{2 * c + 0.25f * c, 2 * c + 0.25f * c, 0.5f * c}}},
        {1, 1, 0.75f, {{c, c, c}}}}},
      // A death with no newborn next to it shrinks linearly to the centre.
      {"lone cell",
       {{3, 3}},
       {{3, 3, 0.25f, {{3 * c + 0.125f * c, 3 * c + 0.125f * c, 0.75f * c}}},
        {3, 3, 0.9f, {{3 * c + 0.45f * c, 3 * c + 0.45f * c, 0.1f * c}}}}},
      // A vertical blinker on column 7 across rows 7, 0, 1: cell (7, 7) slides off the corner
      // to (0, 0) and is drawn in all four corners; cell (7, 1) slides to (6, 0) inside.
      {"corner",
       {{7, 7}, {7, 0}, {7, 1}},
       {{7, 7, 0.5f,
         {{7.5f * c, 7.5f * c, c}, {-0.5f * c, 7.5f * c, c}, {7.5f * c, -0.5f * c, c}, {-0.5f * c, -0.5f * c, c}}},
        {7, 1, 0.5f, {{7 * c - c * e50, 1 * c - c * e50, c}}}}},
  };
  for (const Case& k : cases) {
    LifeGridNode* grid = makeGrid(8, 8, c);
    stamp(grid, k.start);
    grid->advanceTo(0);
    grid->claimMoves(0);
    for (const Expect& ex : k.cells) {
      LifeSquare got[4];
      int n = grid->cellSquares(0, ex.x, ex.y, ex.phase, got);
      ASSERT_EQ(n, int(ex.squares.size())) << k.name << " cell " << ex.x << "," << ex.y;
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(got[i].x, ex.squares[i].x, 1e-5) << k.name << " cell " << ex.x << "," << ex.y << " #" << i;
        EXPECT_NEAR(got[i].y, ex.squares[i].y, 1e-5) << k.name << " cell " << ex.x << "," << ex.y << " #" << i;
        EXPECT_NEAR(got[i].side, ex.squares[i].side, 1e-5) << k.name << " cell " << ex.x << "," << ex.y;
      }
    }
    grid->release();
  }
}

// The claims hold on later frames of the same generation: the marks are signed, so a claim
// towards negative x or y is recognised again and the dying cell keeps its target.
TEST(LifeAnimationTest, ClaimsAreStableAcrossFramesAndSigned) {
  LifeGridNode* grid = makeGrid(8, 8);
  stamp(grid, kBlinker);
  grid->advanceTo(0);
  for (int frame = 0; frame < 3; ++frame) {
    grid->claimMoves(0);
    int dx = 0, dy = 0;
    ASSERT_TRUE(grid->moveOf(3, 4, &dx, &dy)) << "frame " << frame;
    EXPECT_EQ(dx, 1);
    EXPECT_EQ(dy, -1);
    ASSERT_TRUE(grid->moveOf(5, 4, &dx, &dy)) << "frame " << frame;
    EXPECT_EQ(dx, -1);
    EXPECT_EQ(dy, 1);
    EXPECT_EQ(grid->markAt(1, 4, 3), -3);
    EXPECT_EQ(grid->markAt(1, 4, 5), 3);
  }
  grid->release();
}

namespace {
class LifeGridGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    createProgram(disc_, shaders::discRing, shaders::sharedVertex);
    ASSERT_TRUE(disc_.linked) << programInfoLog(disc_);
  }
  void TearDown() override { deleteProgram(disc_); }

  // Pixels map 1:1 to grid units, origin at the bottom left; black background, blending on.
  std::vector<std::uint8_t> renderGrid(LifeGridNode* grid, float t) {
    int w = testgl::width(), h = testgl::height();
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    grid->render(t);
    return testgl::readPixels();
  }
  // Brightness at grid-unit point (x, y) measured from the bottom left.
  int at(const std::vector<std::uint8_t>& picture, float x, float y) {
    return testgl::pixel(picture, int(x), testgl::height() - 1 - int(y)).r;
  }

  ShaderProgram disc_;
  ColourRecord white_{1, 1, 1, 1, 1};
};
}  // namespace

// An 8 x 8 grid of 32-pixel cells at the first frame of generation 0: every live cell is a ring
// (lit at 0.375 of a cell from its centre, dark at its centre), dead cells and the gaps dark.
TEST_F(LifeGridGlTest, LiveCellsAreDrawnAsRingsAndTheRestIsDark) {
  ASSERT_GE(testgl::width(), 256);
  const float c = 32.0f;
  auto* grid = new LifeGridNode(8, 8, 8 * c, 8 * c, 3, &white_, &disc_, 1.0f);
  Cells live = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {5, 4}, {5, 5}, {5, 6}};  // block and blinker
  stamp(grid, live);
  auto picture = renderGrid(grid, 0.0f);
  testgl::savePng(picture, "life_grid_rings");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      float cx = (x + 0.5f) * c, cy = (y + 0.5f) * c;
      bool alive = live.count({x, y}) > 0;
      if (alive)
        EXPECT_GT(at(picture, cx + 12, cy), 200) << "ring of live cell " << x << "," << y;
      else
        EXPECT_LT(at(picture, cx + 12, cy), 20) << "dead cell " << x << "," << y;
      EXPECT_LT(at(picture, cx, cy), 20) << "centre of cell " << x << "," << y;
      EXPECT_LT(at(picture, x * c + 1, y * c + 1), 20) << "gap at cell " << x << "," << y;
    }
  }
  grid->release();
}

// Halfway through the move of a cell that slides off the top-right corner to the bottom-left
// cell, its ring is centred on the picture's corner and shows in all four corners.
TEST_F(LifeGridGlTest, AMoveOffACornerShowsInAllFourCorners) {
  ASSERT_GE(testgl::width(), 256);
  const float c = 32.0f, size = 8 * c;
  auto* grid = new LifeGridNode(8, 8, size, size, 3, &white_, &disc_, 1.0f);
  stamp(grid, {{7, 7}, {7, 0}, {7, 1}});
  auto picture = renderGrid(grid, 0.5f);
  testgl::savePng(picture, "life_grid_corner");
  const float d = 9.0f;  // 12.7 pixels from the corner: on the ring
  EXPECT_GT(at(picture, size - d, size - d), 200) << "top right";
  EXPECT_GT(at(picture, d, size - d), 200) << "top left (x-wrapped copy)";
  // Left along the bottom edge, where the ring of the steady cell (7, 0) does not reach.
  EXPECT_GT(at(picture, size - 12, 0), 200) << "bottom right (y-wrapped copy)";
  EXPECT_GT(at(picture, d, d), 200) << "bottom left (both-axes copy)";
  EXPECT_LT(at(picture, 3.5f * c + 12, 3.5f * c), 20) << "empty middle";
  grid->release();
}

TEST_F(LifeGridGlTest, NegativeTimesDrawNothingUpToMinusOnePeriod) {
  const float c = 32.0f;
  auto* grid = new LifeGridNode(8, 8, 8 * c, 8 * c, 3, &white_, &disc_, 1.0f);
  stamp(grid, kBlock);
  auto before = renderGrid(grid, -1.0f);
  EXPECT_EQ(grid->generation, 0);
  EXPECT_LT(at(before, 2.5f * c + 12, 2.5f * c), 20);
  auto early = renderGrid(grid, -0.5f);  // truncates to generation 0
  EXPECT_EQ(grid->generation, 1);
  EXPECT_GT(at(early, 2.5f * c + 12, 2.5f * c), 200);
  grid->release();
}

// A bigger field some generations on, halfway through a period: every cell alive in both
// generations shows its ring, every cell dead in both and in its whole neighbourhood is dark.
TEST_F(LifeGridGlTest, AnEvolvedFieldMatchesItsGenerations) {
  const int n = 32;
  const float c = float(testgl::width()) / n;
  auto* grid = new LifeGridNode(n, n, n * c, n * c, 3, &white_, &disc_, 0.25f);
  stamp(grid, kRPentomino, 14, 14);
  stamp(grid, kGlider, 2, 24);
  const int g = 30;
  auto picture = renderGrid(grid, (g + 0.5f) * 0.25f);
  testgl::savePng(picture, "life_grid_field");
  int steady = 0, quiet = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float cx = (x + 0.5f) * c, cy = (y + 0.5f) * c;
      bool now = grid->cellAt(grid->planeOf(g), x, y) > 0, next = grid->cellAt(grid->planeOf(g + 1), x, y) > 0;
      if (now && next) {
        ++steady;
        EXPECT_GT(at(picture, cx + 0.375f * c, cy), 200) << "steady cell " << x << "," << y;
      }
      bool neighbourhoodEmpty = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          neighbourhoodEmpty = neighbourhoodEmpty && grid->cellAt(grid->planeOf(g), x + dx, y + dy) == 0 &&
                               grid->cellAt(grid->planeOf(g + 1), x + dx, y + dy) == 0;
      if (neighbourhoodEmpty) {
        ++quiet;
        EXPECT_LT(at(picture, cx + 0.375f * c, cy), 20) << "empty cell " << x << "," << y;
      }
    }
  }
  EXPECT_GT(steady, 10);
  EXPECT_GT(quiet, 100);
  grid->release();
}
