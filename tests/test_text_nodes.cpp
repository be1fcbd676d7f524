// Text over a Life grid (dots lit where the grid's cells are, gathering then following) and the
// word cycler (entry index and position at chosen times; a rendered frame centred on screen).
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/dot_font.h"
#include "render/dot_text.h"
#include "render/life_grid.h"
#include "render/life_text.h"
#include "render/shader_program.h"
#include "render/shared_resources.h"
#include "render/text_cycler.h"
#include "scene/app_context.h"
#include "scene/transform_node.h"
#include "scenes/builders.h"
#include "scenes/life_patterns.h"
#include "scenes/word_lists.h"
#include "support/gl_test.h"

namespace {
using Cell = std::pair<int, int>;
using CellSet = std::set<Cell>;

// Grid cells (column, row) under the dots drawn on a frame; counts how often each is drawn.
std::map<Cell, int> frameDots(LifeTextNode& text, float t) {
  std::map<Cell, int> dots;
  text.updateDots(t, [&](int k, int r, float) { ++dots[{k + text.columnOffset, r + text.rowOffset}]; });
  return dots;
}

CellSet cellsOf(const std::map<Cell, int>& dots) {
  CellSet cells;
  for (auto& d : dots) cells.insert(d.first);
  return cells;
}

// A 32 x 16 grid of unit cells, one generation per second, with a block (still life) and a
// blinker (vertical in even generations, horizontal in odd ones).
struct Field {
  LifeGridNode* grid = new LifeGridNode(32, 16, 32.0f, 16.0f, 3, nullptr, nullptr, 1.0f);
  Field() {
    for (Cell c : {Cell{10, 4}, {11, 4}, {10, 5}, {11, 5}}) grid->setCell(0, c.first, c.second, 1);
    for (Cell c : {Cell{13, 9}, {13, 10}, {13, 11}}) grid->setCell(0, c.first, c.second, 1);
  }
  ~Field() { grid->release(); }
  // Brings the grid to the generation of time t, as its render earlier in the frame would.
  void at(float t) { grid->advanceTo(int(t / grid->period)); }
};
}  // namespace

// " I" at column 2, row 4: the blank moves the pen eight columns, so "I" (columns C3 FF FF C3)
// covers grid columns 10 to 13, rows 4 to 11. The block lights four of its dots, the blinker's
// two phases three more; the gap columns of the text never light.
TEST(LifeTextNode, DotsLightExactlyWhereTheGridsCellsAreAndFollowThemAfterJoining) {
  Field field;
  LifeTextNode* text = new LifeTextNode(field.grid, 2, 4, " I", 0.5f, 3.5f);
  EXPECT_FLOAT_EQ(text->dotWidth, 1.0f);
  EXPECT_FALSE(text->centred);
  const CellSet block = {{10, 4}, {11, 4}, {10, 5}, {11, 5}};
  auto with = [&](CellSet s, std::initializer_list<Cell> more) {
    s.insert(more);
    return s;
  };
  struct Step {
    float t;
    CellSet drawn;
    CellSet drawnTwice;  // dots that join their live cell on this frame
  } steps[] = {
      {0.25f, {}, {}},                                  // before startTime
      {0.5f, {}, {}},                                   // at startTime: still nothing
      {0.75f, with(block, {{13, 10}, {13, 11}}), {}},   // generation 0: block + vertical blinker
      {1.5f, with(block, {{13, 10}, {13, 11}, {12, 10}}), {}},  // gen 1 adds (12, 10); (13, 11) stays
      {2.5f, with(block, {{13, 10}, {13, 11}, {12, 10}}), {}},  // gathered dots stay
      // joinTime 3.5, generation 3 (horizontal): live cells join, (13, 11) is dead and waits.
      {3.5f, with(block, {{13, 10}, {13, 11}, {12, 10}}), with(block, {{13, 10}, {12, 10}})},
      // gen 4 (vertical): (12, 10) dies and is drawn a last time, (13, 11) joins.
      {4.5f, with(block, {{13, 10}, {13, 11}, {12, 10}}), {{13, 11}}},
      {5.5f, with(block, {{13, 10}, {13, 11}}), {}},    // gen 5: (12, 10) gone, (13, 11) dies
      {6.5f, with(block, {{13, 10}}), {}},              // gen 6: only the block and (13, 10)
      {8.5f, with(block, {{13, 10}}), {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.t);
    field.at(step.t);
    auto dots = frameDots(*text, step.t);
    EXPECT_EQ(cellsOf(dots), step.drawn);
    CellSet twice;
    for (auto& d : dots)
      if (d.second == 2) twice.insert(d.first);
    EXPECT_EQ(twice, step.drawnTwice);
    EXPECT_EQ(text->gridGeneration, step.t > 0.5f ? int(step.t) : 0);
  }
  EXPECT_EQ(int(text->dotState(10, 6)), int(LifeTextNode::gone));   // cell (12, 10)
  EXPECT_EQ(int(text->dotState(11, 7)), int(LifeTextNode::gone));   // cell (13, 11)
  EXPECT_EQ(int(text->dotState(8, 0)), int(LifeTextNode::joined));  // cell (10, 4)
  EXPECT_EQ(int(text->dotState(9, 3)), int(LifeTextNode::unset));   // cell (11, 7): never alive
  text->release();
}

// A lively 80 x 40 field with the show's period, and two texts over it: one with the credits'
// times (start and join a few microseconds into a generation, as the float beat times fall),
// one that starts and joins in the middle of a generation.
struct CreditField {
  LifeGridNode* grid = new LifeGridNode(80, 40, 80.0f, 40.0f, 3, nullptr, nullptr, 0.222222f);
  LifeTextNode* credit;
  LifeTextNode* midway;
  CreditField() {
    StampPattern(grid, 2, 14, Pattern144);
    StampPattern(grid, 0, 4, Pattern70);
    StampPattern(grid, 40, 20, Pattern144);
    grid->keepOnTwo = true;
    credit = new LifeTextNode(grid, 4, 16, "VEXTAL", 7.111111f, 24.888889f);
    midway = new LifeTextNode(grid, 30, 18, "KR14", 3.0f, 12.5f);  // 13.5 and 56.25 generations
  }
  ~CreditField() {
    credit->release();
    midway->release();
    grid->release();
  }
  // One frame as the show draws it: the grid's render advances it, then the texts sample it.
  void frame(float t) {
    grid->advanceTo(int(t / grid->period));
    for (LifeTextNode* text : {credit, midway}) text->updateDots(t, [](int, int, float) {});
  }
  std::vector<std::uint8_t> states(const LifeTextNode* text) const {
    return {text->dotStates, text->dotStates + text->dotStateCount};
  }
};

// A single frame at t (a shot, or the first frame after a seek) lights the dots that continuous
// play at 30 frames per second has lit by t; so does a jump back to t after playing on.
TEST(LifeTextNode, StatesAtATimeAreThoseOfContinuousPlay) {
  const int shotFrames[] = {240, 300, 450, 600, 746, 747, 760, 1000, 1500};  // at k / 30 s
  CreditField played;
  std::vector<std::vector<std::uint8_t>> atShot[2];
  int next = 0;
  for (int k = 0; k <= 1500; ++k) {
    const float t = float(k) / 30.0f;
    played.frame(t);
    if (next < int(std::size(shotFrames)) && k == shotFrames[next]) {
      atShot[0].push_back(played.states(played.credit));
      atShot[1].push_back(played.states(played.midway));
      ++next;
    }
  }
  int gatheredBeyondOneGeneration = 0;
  for (int i = 0; i < int(std::size(shotFrames)); ++i) {
    const float t = float(shotFrames[i]) / 30.0f;
    SCOPED_TRACE(t);
    CreditField shot;
    shot.frame(t);
    EXPECT_EQ(shot.states(shot.credit), atShot[0][i]);
    EXPECT_EQ(shot.states(shot.midway), atShot[1][i]);
    // The same after playing on to the end and jumping back.
    played.frame(t);
    EXPECT_EQ(played.states(played.credit), atShot[0][i]);
    EXPECT_EQ(played.states(played.midway), atShot[1][i]);
    // What one frame alone would light: the dots whose cells are alive in t's generation.
    int alive = 0, lit = 0;
    const int plane = shot.grid->planeOf(int(t / shot.grid->period));
    dotfont::forEachDot(shot.credit->text, [&](int k, int r) {
      alive += shot.grid->cellAt(plane, k + shot.credit->columnOffset, r + shot.credit->rowOffset) > 0;
      lit += shot.credit->dotState(k, r) != 0;
    });
    if (t < 24.0f && lit > alive) ++gatheredBeyondOneGeneration;
  }
  // The field is lively enough that the states carry more than one generation's cells.
  EXPECT_GE(gatheredBeyondOneGeneration, 2);
}

// A frame that comes late (more than a generation after the previous one) still samples the
// generations it skipped: the states equal those of smooth play.
TEST(LifeTextNode, ASkippedGenerationIsSampledAllTheSame) {
  CreditField smooth, jerky;
  for (int k = 0; k <= 900; ++k) {
    smooth.frame(float(k) / 30.0f);
    if (k % 20 == 0) jerky.frame(float(k) / 30.0f);  // three frames per two seconds
  }
  EXPECT_EQ(jerky.states(jerky.credit), smooth.states(smooth.credit));
  EXPECT_EQ(jerky.states(jerky.midway), smooth.states(smooth.midway));
}

TEST(LifeTextNode, DeadGridDrawsNothingBeforeOrAfterJoining) {
  LifeGridNode* grid = new LifeGridNode(64, 16, 64.0f, 16.0f, 3, nullptr, nullptr, 0.25f);
  LifeTextNode* text = new LifeTextNode(grid, 1, 2, "VEXTAL", 0.0f, 2.0f);
  for (float t : {0.1f, 1.0f, 1.9f, 2.0f, 3.0f}) {
    grid->advanceTo(int(t / grid->period));
    EXPECT_TRUE(frameDots(*text, t).empty()) << t;
  }
  text->release();
  grid->release();
}

// A full field of live cells under "KR14" lights every dot of the text at once, each on the
// cell its column and row name: the text's own glyph bits, read off the grid.
TEST(LifeTextNode, FullFieldLightsEveryGlyphDotOnItsCell) {
  LifeGridNode* grid = new LifeGridNode(40, 12, 40.0f, 12.0f, 3, nullptr, nullptr, 1.0f);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) grid->setCell(0, x, y, 1);
  LifeTextNode* text = new LifeTextNode(grid, 3, 2, "K 1", 0.0f, 10.0f);
  // Only generation 0 is used (t < 1), the plane as stamped.
  auto dots = frameDots(*text, 0.5f);
  CellSet expected;
  const unsigned char k[] = {0xFF, 0xFF, 0x3C, 0x66, 0xC3, 0x81};
  for (int c = 0; c < 6; ++c)
    for (int r = 0; r < 8; ++r)
      if (k[c] & (1 << r)) expected.insert({3 + c, 2 + r});
  for (int r = 0; r < 8; ++r) expected.insert({3 + 16, 2 + r});  // '1' after K (8) and a blank (8)
  EXPECT_EQ(cellsOf(dots), expected);
  text->release();
  grid->release();
}

TEST(TextCyclerNode, IndexAndPositionAtChosenTimes) {
  // The closing words' cycler: one beat in, two beats rest, one beat out; 4 beats per word.
  const float beat = 60.0f / 135.0f;
  const float end[3] = {45.0f, -35.0f, 116.0f}, start[3] = {-45.0f, 35.35f, -116.0f};
  TextCyclerNode* cycler = new TextCyclerNode(beat, 2 * beat, 0.0f, closingWordList, closingWordCount, end, start);
  cycler->prepare();
  EXPECT_NEAR(cycler->cycle, 1.777778f, 1e-5);
  struct Case {
    float t;
    int index;
    float eased;  // smoothstep(slide) by hand: slide = smoothstep(phase / slideIn) / 2 ...
  } cases[] = {
      {0.0f, 0, 0.0f},
      {1.0f, 0, 0.5f},                          // resting at the midpoint
      {2 * 1.777778f + 0.5f * beat, 2, 0.15625f},  // "THANKS", half way in: slide 0.25
      {3 * 1.777778f + 1.5f * beat, 3, 0.5f},      // "FOR" at rest
      {4 * 1.777778f + 3.5f * beat, 4, 0.84375f},  // "WATCHING" half way out: slide 0.75
      {13 * 1.777778f + 1.0f, 0, 0.5f},            // after 13 cycles the list starts again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    cycler->update(c.t);
    EXPECT_EQ(cycler->current, c.index);
    EXPECT_STREQ(cycler->text->text, closingWordList[c.index]);
    EXPECT_NEAR(cycler->easedAt(c.t), c.eased, 1e-4);
    EXPECT_NEAR(cycler->positionNode->x, -45.0f + 90.0f * c.eased, 1e-3);
    EXPECT_NEAR(cycler->positionNode->y, 35.35f - 70.35f * c.eased, 1e-3);
    EXPECT_NEAR(cycler->positionNode->z, -116.0f + 232.0f * c.eased, 1e-3);
  }
  // Times are truncated towards zero: a negative cycle number only from -cycle down, and it
  // shows entry 1.
  EXPECT_EQ(cycler->indexAt(-0.5f), 0);
  EXPECT_EQ(cycler->indexAt(-2.0f), 1);
  cycler->release();
}

TEST(TextCyclerNode, EntryCount13AndCycleOf1778) {
  const float p[3] = {0, 0, 0};
  TextCyclerNode* cycler = new TextCyclerNode(0.444444f, 0.888889f, 0.0f, closingWordList, 13, p, p);
  for (float t : {0.0f, 1.0f, 1.777f}) EXPECT_EQ(cycler->indexAt(t), 0) << t;
  EXPECT_EQ(cycler->indexAt(1.78f), 1);
  EXPECT_EQ(cycler->indexAt(13 * 1.777778f + 0.01f), 0);
  cycler->release();
  // A one-entry list and an empty one never index past their end.
  TextCyclerNode* single = new TextCyclerNode(0.444444f, 0.888889f, 0.0f, closingWordList + 2, 1, p, p);
  for (float t : {-20.0f, -2.0f, 0.0f, 5.0f}) EXPECT_EQ(single->indexAt(t), 0) << t;
  single->release();
  TextCyclerNode* none = new TextCyclerNode(0.444444f, 0.888889f, 0.0f, nullptr, 0, p, p);
  none->prepare();
  none->update(3.0f);
  EXPECT_EQ(none->current, -1);
  none->release();
}

// A first frame inside slot 5 (a start in the middle of the show) shows entry 5, centred.
TEST(TextCyclerNode, FirstFrameInSlotFiveShowsEntryFiveCentred) {
  const float p[3] = {0, 0, 0};
  TextCyclerNode* cycler = new TextCyclerNode(0.444444f, 0.888889f, 0.0f, closingWordList, 13, p, p);
  cycler->initialText = greetingList[cyclerInitialEntry];
  cycler->prepare();
  EXPECT_EQ(cycler->current, -1);
  EXPECT_STREQ(cycler->text->text, greetingList[cyclerInitialEntry]);
  cycler->update(5 * 1.777778f + 0.7f);
  EXPECT_EQ(cycler->current, 5);
  EXPECT_STREQ(cycler->text->text, "-VEXTAL-");
  EXPECT_NEAR(cycler->text->halfWidth, 59 * 0.1f / 2, 1e-5);  // 4+6+6+6+6+6+5+4 columns + 8 gaps
  EXPECT_TRUE(cycler->text->centred);
  cycler->release();
}

// The greetings' cycler pads its list to 33 entries: every index it can pick is a string.
TEST(TextCyclerNode, GreetingCyclerNeverIndexesPastItsList) {
  const float p[3] = {0, 0, 0};
  TextCyclerNode* cycler = new TextCyclerNode(0.222222f, 0.444444f, 0.0f, greetingList, 33, p, p);
  cycler->prepare();
  for (int slot = 0; slot < 40; ++slot) {
    cycler->update(slot * cycler->cycle + 0.1f);
    ASSERT_GE(cycler->current, 0);
    ASSERT_LT(cycler->current, greetingListLength);
    EXPECT_STREQ(cycler->text->text, greetingList[cycler->current]);
  }
  cycler->release();
}

class TextRender : public GlTest {
 protected:
  static void SetUpTestSuite() {
    if (testgl::openContext().empty() && !app().programs) createSharedResources(testgl::width(), testgl::height());
  }
  static void TearDownTestSuite() {
    if (app().programs) destroySharedResources();
  }
  static int redAt(const std::vector<std::uint8_t>& picture, int x, int y) {
    return testgl::pixel(picture, x, testgl::height() - 1 - y).r;
  }
};

// A grid and its text rendered together in pixel space (8 pixels per cell): every white dot of
// the text sits on a lit grid cell, and the frames of the assembly are saved to look at.
TEST_F(TextRender, TextAssemblesOnTheGridsCells) {
  const int cell = 8;
  const int w = testgl::width(), h = testgl::height();
  ColourRecord teal{0.25490198f, 0.4509804f, 0.47058824f, 1.0f, 1.0f};
  LifeGridNode* grid = new LifeGridNode(w / cell, h / cell, float(w), float(h), 3, &teal,
                                        app().programs[programSlot::disc], 0.25f);
  int plane = grid->currentPlane();
  StampPattern(grid->planeCells(plane), grid->columns, grid->rows, 2, 10, Pattern144);
  StampPattern(grid->planeCells(plane), grid->columns, grid->rows, 0, 2, Pattern70);
  LifeTextNode* text = new LifeTextNode(grid, 3, 14, "KR14", 0.0f, 6.0f);  // 26 of the 32 columns
  const float times[] = {0.1f, 3.0f, 5.9f, 8.0f};
  for (int frame = 0; frame < 4; ++frame) {
    const float t = times[frame];
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    grid->render(t);
    // Where the text will draw this frame, without changing its states: a copy of them, taken
    // after the generations skipped since the last frame have been sampled.
    text->catchUp(t);
    std::vector<std::uint8_t> saved(text->dotStates, text->dotStates + text->dotStateCount);
    CellSet drawn;
    text->updateDots(t, [&](int k, int r, float) { drawn.insert({k + text->columnOffset, r + text->rowOffset}); });
    std::copy(saved.begin(), saved.end(), text->dotStates);
    // In the show the texts draw into their own glow target; here over the grid, so without the
    // depth test the grid leaves on (its squares lie in front of the dots).
    glDisable(GL_DEPTH_TEST);
    text->render(t);
    auto picture = testgl::readPixels();
    testgl::savePng(picture, "life_text_" + std::to_string(frame));
    EXPECT_FALSE(drawn.empty()) << t;
    int g = int(t / grid->period);
    if (frame == 0) {
      // First frame of the assembly, in generation 0: exactly the glyph dots whose cells are
      // alive are white.
      int lit = 0;
      dotfont::forEachDot(text->text, [&](int k, int r) {
        int x = k + text->columnOffset, y = r + text->rowOffset;
        bool alive = grid->cellAt(grid->planeOf(g), x, y) > 0;
        EXPECT_EQ(drawn.count({x, y}) == 1, alive) << x << "," << y;
        int red = redAt(picture, x * cell + cell / 2 + 2, y * cell + cell / 2 + 1);
        if (alive) ++lit;
        if (alive) EXPECT_GT(red, 200) << x << "," << y;
        else EXPECT_LT(red, 100) << x << "," << y;
      });
      EXPECT_GT(lit, 3);
    }
    for (const Cell& c : drawn) {
      // The dot's square is the cell's square: its pixels are white where the disc is.
      int x = c.first * cell + cell / 2 + 2, y = c.second * cell + cell / 2 + 1;
      EXPECT_GT(redAt(picture, x, y), 200) << t << ": dot at " << c.first << "," << c.second;
    }
  }
  text->release();
  grid->release();
}

// The closing words' cycler at rest in the middle of the screen: "FOR" is centred on the
// screen's vertical axis (its last two gap columns are unlit: the lit part is 0.1 left of it).
TEST_F(TextRender, CyclerAtRestIsCentred) {
  const float p[3] = {0, 0, 0};
  TextCyclerNode* cycler = new TextCyclerNode(0.444444f, 0.888889f, 0.0f, closingWordList, 13, p, p);
  cycler->prepare();
  testgl::beginFrame(0.2f, 0.2f, 0.2f);
  cycler->render(3 * cycler->cycle + 0.8f);  // entry 3, resting
  testgl::endFrame();
  auto picture = testgl::readPixels();
  testgl::savePng(picture, "text_cycler_rest");
  EXPECT_EQ(cycler->current, 3);
  const int w = testgl::width(), h = testgl::height();
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (testgl::pixel(picture, x, y).r > 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "nothing drawn";
  // At depth 5 in front of the origin the camera is 5 units away: 45 degrees give
  // h / (2 * 5 * tan(22.5)) pixels per unit.
  double perUnit = h / (10.0 * std::tan(M_PI / 8));
  double centre = (left + right + 1) / 2.0;
  EXPECT_NEAR(centre, w / 2.0 - 0.1 * perUnit, 3.0);
  // Width of the lit part: the laid-out width less the final gap, in pixels.
  EXPECT_NEAR(right + 1 - left, (cycler->text->halfWidth * 2 - 0.2) * perUnit, 4.0);
  // Rows 0 to 7 of the dots: from the midpoint up to 0.8 units above it.
  EXPECT_NEAR(bottom + 1, h / 2.0, 3.0);
  EXPECT_NEAR(h / 2.0 - top, 0.8 * perUnit, 4.0);
  cycler->release();
}
