// Render targets and the render-to-texture nodes, drawn under the GL test fixture: entering and
// leaving a target, an incomplete target, the glow (and its tile search, without GL), the motion
// blur, the falling picture, and the release of every shared GL object at teardown.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "render/life_grid.h"
#include "render/mesh.h"
#include "render/render_target.h"
#include "render/content_bounds.h"
#include "render/falling_picture_node.h"
#include "render/glow_node.h"
#include "render/glow_tiles.h"
#include "render/motion_blur_node.h"
#include "render/shader_program.h"
#include "render/shared_resources.h"
#include "render/texture.h"
#include "scene/app_context.h"
#include "support/gl_test.h"
#include "support/time_probe.h"

namespace {
// A flat square in normalised device coordinates, its left edge at x0 + speed x t.
class QuadNode : public Node {
 public:
  QuadNode(float inX0, float inY0, float inSize, float inSpeed, float r, float g, float b)
      : x0(inX0), y0(inY0), size(inSize), speed(inSpeed), colour{r, g, b, 1.0f} {}
  void render(float time) override {
    float x = x0 + speed * time;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(colour);
    glBegin(GL_QUADS);
    glVertex3f(x, y0, 0);
    glVertex3f(x + size, y0, 0);
    glVertex3f(x + size, y0 + size, 0);
    glVertex3f(x, y0 + size, 0);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  float x0, y0, size, speed;
  float colour[4];
};

int pixelX(float ndc) { return int((ndc + 1.0f) * 0.5f * float(testgl::width())); }
int pixelRowFromTop(float ndc) { return int((1.0f - (ndc + 1.0f) * 0.5f) * float(testgl::height())); }
}  // namespace

class RenderTargetTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    createSharedResources(testgl::width(), testgl::height());
    screen = app().textures[1];
  }
  void TearDown() override { destroySharedResources(); }
  // One frame as the show draws it, over black; returns the picture.
  std::vector<std::uint8_t> frame(Node& node, float time) {
    testgl::beginFrame(0, 0, 0);
    node.render(time);
    testgl::endFrame();
    return testgl::readPixels();
  }
  RenderTarget* screen = nullptr;
};

TEST_F(RenderTargetTest, SharedTargetsHaveTheirSizesAndWrapModes) {
  RenderTarget* big = app().textures[0];
  ASSERT_TRUE(big && screen);
  EXPECT_EQ(big->width, 1024);
  EXPECT_EQ(big->height, 1024);
  EXPECT_EQ(screen->width, testgl::width());
  EXPECT_EQ(screen->height, testgl::height());
  for (RenderTarget* t : {big, screen}) {
    EXPECT_TRUE(t->usable);
    EXPECT_EQ(t->textureCount, 8);
    for (int i = 0; i < 8; ++i) {
      glBindTexture(GL_TEXTURE_2D, t->textures[i]);
      GLint s = 0, tt = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
      GLint expected = i < 4 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      EXPECT_EQ(s, expected) << "texture " << i;
      EXPECT_EQ(tt, expected) << "texture " << i;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(beginTarget(*t, 5));
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(depthBits, 24);
    endTarget(*t);
  }
}

TEST_F(RenderTargetTest, BeginTwiceEndOnceRestoresTheScreenExactlyOnce) {
  glViewport(0, 0, testgl::width(), testgl::height());
  GLint depthBefore = 0, drawBefore = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBefore);
  RenderTarget* big = app().textures[0];
  ASSERT_TRUE(beginTarget(*big, 0));
  ASSERT_TRUE(beginTarget(*big, 2));
  GLint viewport[4], bound = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(viewport[2], 1024);
  EXPECT_EQ(GLuint(bound), big->framebuffers[2]);
  EXPECT_EQ(boundFramebuffer, big->framebuffers[2]);
  endTarget(*big);
  endTarget(*big);  // a second end has nothing left to restore
  GLint depthAfter = 0, drawAfter = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
  glGetIntegerv(GL_DRAW_BUFFER, &drawAfter);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_EQ(drawAfter, drawBefore);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(boundFramebuffer, 0u);
  EXPECT_EQ(viewport[2], testgl::width());
  EXPECT_EQ(viewport[3], testgl::height());
}

// A node outside its window, or on a target whose framebuffers are incomplete, draws its
// children straight onto the screen, like a plain group.
TEST_F(RenderTargetTest, OutsideTheWindowOrOnAnIncompleteTargetTheChildrenDrawPlainly) {
  RenderTarget* broken = core::heapNew<RenderTarget>();
  broken->textureCount = 8;  // width and height 0: no framebuffer can be complete
  createRenderTarget(*broken);
  EXPECT_TRUE(broken->created);
  EXPECT_FALSE(broken->usable);
  EXPECT_FALSE(beginTarget(*broken, 0));

  struct Case {
    const char* name;
    RenderToTextureNode* node;
    float time;
  } cases[] = {
      {"glow before its window", new GlowNode(screen, 10.0f), -20.0f},
      {"glow after its window", new GlowNode(screen, 10.0f), 10.5f},
      {"glow on a broken target", new GlowNode(broken, 10.0f), 1.0f},
      {"motion blur on a broken target", new MotionBlurNode(broken, 10.0f, true), 1.0f},
      {"falling picture on a broken target", new FallingPictureNode(broken, 2.0f), 1.0f},
  };
  for (Case& c : cases) {
    c.node->addChild(new QuadNode(-0.25f, -0.25f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f));
    auto picture = frame(*c.node, c.time);
    auto centre = testgl::pixel(picture, testgl::width() / 2, testgl::height() / 2);
    auto corner = testgl::pixel(picture, 4, 4);
    EXPECT_EQ(centre.r, 255) << c.name;
    EXPECT_EQ(centre.g, 0) << c.name;
    EXPECT_EQ(corner.r, 0) << c.name;
    // Nothing leaks beyond the square's edge (no glow, no smear, no garbage).
    EXPECT_EQ(testgl::pixel(picture, pixelX(0.25f) + 6, testgl::height() / 2).r, 0) << c.name;
    c.node->release();
    EXPECT_EQ(boundFramebuffer, 0u) << c.name;
  }
  destroyRenderTarget(broken);
}

// The glow's tile search on hand-made pictures of 4-pixel tiles: 22 x 10 pixels make 6 x 3
// tiles, the last column 2 pixels wide and the last row 2 pixels high. A '#' in `lit` puts one
// non-zero pixel into that tile, at its last column and row (the picture's edge for the partial
// tiles); `needed` is worked out by hand from ceil(reach / 4) tiles of spread. Rows are listed in
// the picture's order, row 0 (the first pixels) first.
TEST(GlowTiles, NeededTilesAreTheLitOnesWidenedByTheBlurReach) {
  constexpr int kTile = 4, kWidth = 22, kHeight = 10, kColumns = 6, kRows = 3;
  struct Case {
    const char* name;
    float reachX, reachY;
    const char* lit[kRows];
    const char* needed[kRows];
  } cases[] = {
      {"none lit", 4.0f, 4.0f, {"......", "......", "......"}, {"......", "......", "......"}},
      {"first corner", 4.0f, 4.0f, {"#.....", "......", "......"}, {"##....", "##....", "......"}},
      {"corner in the partial column", 4.0f, 4.0f, {".....#", "......", "......"}, {"....##", "....##", "......"}},
      {"corner in the partial row", 4.0f, 4.0f, {"......", "......", "#....."}, {"......", "##....", "##...."}},
      {"last corner, both partial", 4.0f, 4.0f, {"......", "......", ".....#"}, {"......", "....##", "....##"}},
      {"no reach: the lit tiles alone", 0.0f, 0.0f, {"#.....", "...#..", ".....#"}, {"#.....", "...#..", ".....#"}},
      {"a reach just over one tile spreads two", 4.5f, 0.0f, {"......", ".#....", "......"},
       {"......", "####..", "......"}},
      {"scattered, spread along the rows only", 4.0f, 0.0f, {"#.....", "......", "...#.."},
       {"##....", "......", "..###."}},
      {"scattered, spread across the rows only", 0.0f, 4.0f, {"#.....", "......", "....#."},
       {"#.....", "#...#.", "....#."}},
      {"a reach beyond the picture covers it all", 100.0f, 100.0f, {"......", "......", "..#..."},
       {"######", "######", "######"}},
      {"all lit", 0.0f, 0.0f, {"######", "######", "######"}, {"######", "######", "######"}},
  };
  ASSERT_EQ(tilesCovering(kWidth, kTile), kColumns);
  ASSERT_EQ(tilesCovering(kHeight, kTile), kRows);
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    int expectedCount = 0;
    for (int ty = 0; ty < kRows; ++ty)
      for (int tx = 0; tx < kColumns; ++tx) {
        if (c.lit[ty][tx] == '#') {
          const int x = std::min(kWidth, (tx + 1) * kTile) - 1, y = std::min(kHeight, (ty + 1) * kTile) - 1;
          pixels[y * kWidth + x] = 0x01000000u;  // alpha alone: not transparent black
        }
        expectedCount += c.needed[ty][tx] == '#';
      }
    // Stale flags from an earlier picture must not survive.
    std::vector<std::uint8_t> lit(kColumns * kRows, 7), needed(kColumns * kRows, 7);
    EXPECT_EQ(findGlowTiles(pixels.data(), kWidth, kHeight, kTile, c.reachX, c.reachY, lit.data(), needed.data()),
              expectedCount)
        << c.name;
    for (int ty = 0; ty < kRows; ++ty) {
      std::string litRow, neededRow;
      for (int tx = 0; tx < kColumns; ++tx) {
        litRow += lit[ty * kColumns + tx] ? '#' : '.';
        neededRow += needed[ty * kColumns + tx] ? '#' : '.';
      }
      EXPECT_EQ(litRow, c.lit[ty]) << c.name << ", row " << ty;
      EXPECT_EQ(neededRow, c.needed[ty]) << c.name << ", row " << ty;
    }
  }
}

TEST_F(RenderTargetTest, GlowLeaksLightBeyondTheEdgeOfABrightSquare) {
  GlowNode* glow = new GlowNode(screen, 10.0f);
  EXPECT_FLOAT_EQ(glow->glowBlur, 0.4f * float(testgl::width()));
  glow->addChild(new QuadNode(-0.25f, -0.25f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f));
  auto plain = frame(*glow, 20.0f);  // outside the window: the square alone
  auto glowed = frame(*glow, 1.0f);
  testgl::savePng(plain, "glow_off");
  testgl::savePng(glowed, "glow_on");
  const int y = testgl::height() / 2;
  const int edge = pixelX(0.25f);
  EXPECT_EQ(testgl::pixel(plain, edge + 6, y).r, 0);
  // 6 pixels outside: the taps 3 to 9 (steps of 2.5 pixels) reach into the square; the weights
  // 0.7 + 0.6 + ... + 0.1 of 10.06, times glow 1.3 and blend 0.95 in each pass, give about 0.4.
  int outside = testgl::pixel(glowed, edge + 6, y).r;
  EXPECT_GT(outside, 70);
  EXPECT_LT(outside, 150);
  // The light falls off with the distance and is gone beyond 9 taps in both passes.
  EXPECT_GT(outside, testgl::pixel(glowed, edge + 15, y).r);
  EXPECT_EQ(testgl::pixel(glowed, edge + 30, y).r, 0);
  // The square itself stays bright, and the glow is white like the square.
  auto centre = testgl::pixel(glowed, testgl::width() / 2, y);
  EXPECT_EQ(centre.r, 255);
  auto halo = testgl::pixel(glowed, edge + 6, y);
  EXPECT_NEAR(halo.g, halo.r, 2);
  EXPECT_NEAR(halo.b, halo.r, 2);
  // Diagonal leak past the corner comes from both passes together.
  EXPECT_GT(testgl::pixel(glowed, edge + 4, pixelRowFromTop(0.25f) - 4).r, 20);
  glow->release();
}

// Taps beyond the picture's edge read the edge texel: an even grey field glows evenly right up
// to the border of the screen, with no dark fringe.
TEST_F(RenderTargetTest, GlowOfAnEvenFieldHasNoDarkFringe) {
  GlowNode* glow = new GlowNode(screen, 10.0f);
  glow->addChild(new QuadNode(-1.0f, -1.0f, 2.0f, 0.0f, 0.2f, 0.2f, 0.2f));
  auto picture = frame(*glow, 1.0f);
  const int w = testgl::width(), h = testgl::height();
  // 0.2 x 0.95 sharp, plus 0.2 x (1.3 x 0.95)^2 blurred: 0.495 of full scale.
  auto centre = testgl::pixel(picture, w / 2, h / 2);
  EXPECT_NEAR(centre.r, 126, 3);
  for (auto [x, y] : {std::pair{0, h / 2}, {w - 1, h / 2}, {w / 2, 0}, {w / 2, h - 1}, {0, 0}, {w - 1, h - 1}})
    EXPECT_NEAR(testgl::pixel(picture, x, y).r, centre.r, 2) << x << "," << y;
  glow->release();
}

// The blur is symmetric, so the halo of a square falls off alike on its two sides, also when
// one edge lies on the border of the 32-pixel tiles that the passes are cut to and the other
// inside a tile: no side of the halo is cut short.
TEST_F(RenderTargetTest, GlowHaloIsAlikeOnBothSidesOfASquareOnATileBorder) {
  const int w = testgl::width(), h = testgl::height();
  ASSERT_GE(w, 256);
  ASSERT_GE(h, 192);
  // Pixels [74, 128) across from row 96 up: the right and the bottom edge on tile borders.
  const int left = 74, right = 128, bottom = 96;
  GlowNode* glow = new GlowNode(screen, 10.0f);
  glow->addChild(new QuadNode(2.0f * left / w - 1.0f, 2.0f * bottom / h - 1.0f, 2.0f * (right - left) / w, 0.0f,
                              1.0f, 1.0f, 1.0f));
  // The quad is square in device units, so its height in pixels is found in the picture below.
  auto picture = frame(*glow, 1.0f);
  testgl::savePng(picture, "glow_tile_border");
  const int midRow = h - 1 - (bottom + 10);  // a row through the square, counted from the top
  ASSERT_EQ(testgl::pixel(picture, (left + right) / 2, midRow).r, 255);
  int lit = 0;
  for (int d = 0; d < 32; ++d) {
    int l = testgl::pixel(picture, left - 1 - d, midRow).r, r = testgl::pixel(picture, right + d, midRow).r;
    EXPECT_NEAR(l, r, 2) << "distance " << d;
    lit += l > 0;
  }
  EXPECT_GT(lit, 15);  // the halo reaches about 24 pixels
  // Up and down from a column through the middle: the square's top row is found in the picture.
  const int column = (left + right) / 2;
  int topRow = bottom;
  while (topRow < h && testgl::pixel(picture, column, h - 1 - topRow).r == 255) ++topRow;
  for (int d = 0; d < 16; ++d) {
    int below = testgl::pixel(picture, column, h - 1 - (bottom - 1 - d)).r;
    int above = testgl::pixel(picture, column, h - 1 - (topRow + d)).r;
    EXPECT_NEAR(below, above, 2) << "distance " << d;
  }
  EXPECT_GT(testgl::pixel(picture, column, h - 1 - (bottom - 4)).r, 20);
  glow->release();
}

// Each pass has its own program with the stage fixed; they give the picture that the one glow
// program gives with its "stage" uniform.
TEST_F(RenderTargetTest, GlowStageProgramsDrawWhatTheGeneralProgramDraws) {
  auto* program = static_cast<GlowProgram*>(app().programs[programSlot::glow]);
  for (const GlowStageProgram& stage : program->stages) EXPECT_TRUE(stage.linked) << programInfoLog(stage);
  GlowNode* glow = new GlowNode(screen, 10.0f);
  glow->addChild(new QuadNode(-0.3f, -0.2f, 0.35f, 0.0f, 0.9f, 0.5f, 0.2f));
  glow->addChild(new QuadNode(0.5f, 0.4f, 0.1f, 0.0f, 0.2f, 0.6f, 1.0f));
  auto staged = frame(*glow, 1.0f);
  bool linked[3];
  for (int i = 0; i < 3; ++i) {
    linked[i] = program->stages[i].linked;
    program->stages[i].linked = false;
  }
  auto general = frame(*glow, 1.0f);
  for (int i = 0; i < 3; ++i) program->stages[i].linked = linked[i];
  ASSERT_EQ(staged.size(), general.size());
  int worst = 0, lit = 0;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    worst = std::max(worst, std::abs(int(staged[i]) - int(general[i])));
    lit += general[i] > 0;
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(lit, 1000);
  glow->release();
}

// Nothing captured, nothing added: the screen keeps what was drawn before the glow, to the
// level, and the glow still leaves blending on and the depth test off.
TEST_F(RenderTargetTest, GlowOfAnEmptyPictureLeavesTheScreenAsItWas) {
  GlowNode* glow = new GlowNode(screen, 10.0f);
  glow->addChild(new Node());
  testgl::beginFrame(0.2f, 0.4f, 0.6f);
  glow->render(1.0f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  testgl::endFrame();
  auto picture = testgl::readPixels();
  const int w = testgl::width(), h = testgl::height();
  for (auto [x, y] : {std::pair{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}, {w / 3, 2 * h / 3}}) {
    auto p = testgl::pixel(picture, x, y);
    EXPECT_EQ(p.r, 51);
    EXPECT_EQ(p.g, 102);
    EXPECT_EQ(p.b, 153);
  }
  glow->release();
}

TEST_F(RenderTargetTest, MotionBlurAveragesFourSubFramesSpreadOverTheLastInterval) {
  MotionBlurNode* blur = new MotionBlurNode(screen, 100.0f, false);
  // 0.6 units per second to the right, 0.1 wide: over one second the four sub-frames at
  // t, t - 0.25, t - 0.5, t - 0.75 lie 0.15 apart, so they are four separate ghosts.
  blur->addChild(new QuadNode(-1.2f, -0.05f, 0.1f, 0.6f, 1.0f, 0.0f, 0.0f));
  auto first = frame(*blur, 1.0f);
  auto smeared = frame(*blur, 2.0f);
  testgl::savePng(smeared, "motion_blur");
  const int y = testgl::height() / 2;
  // First active frame: every sub-frame at t, one full-strength square at x = -0.6.
  EXPECT_EQ(testgl::pixel(first, pixelX(-0.55f), y).r, 255);
  // Second frame: a quarter of the light at each of the four places, nothing between them.
  for (float left : {0.0f, -0.15f, -0.3f, -0.45f}) {
    auto ghost = testgl::pixel(smeared, pixelX(left + 0.05f), y);
    EXPECT_NEAR(ghost.r, 64, 3) << "ghost at " << left;
    EXPECT_EQ(ghost.g, 0);
  }
  for (float gap : {-0.5f, -0.325f, -0.175f, -0.025f, 0.125f, -0.575f})
    EXPECT_EQ(testgl::pixel(smeared, pixelX(gap), y).r, 0) << "gap at " << gap;
  blur->release();
}

TEST_F(RenderTargetTest, MotionBlurSubFrameTimes) {
  struct Case {
    const char* name;
    bool highQuality;
    float spreadLimit;
    float first, second;
    std::vector<float> expected;  // times of the second frame
  } cases[] = {
      {"normal quality", false, 0.0f, 1.0f, 2.0f, {2.0f, 1.75f, 1.5f, 1.25f}},
      {"long jump without a cap", false, 0.0f, 1.0f, 11.0f, {11.0f, 8.5f, 6.0f, 3.5f}},
      {"long jump capped at a generation", false, 0.2f, 1.0f, 11.0f, {11.0f, 10.95f, 10.9f, 10.85f}},
      {"backward jump capped", false, 0.2f, 5.0f, 3.0f, {3.0f, 3.0f, 3.0f, 3.0f}},
      {"short step under the cap", false, 0.2f, 1.0f, 1.1f, {1.1f, 1.075f, 1.05f, 1.025f}},
  };
  for (const Case& c : cases) {
    MotionBlurNode* blur = new MotionBlurNode(screen, 100.0f, c.highQuality);
    blur->setSpreadLimit(c.spreadLimit);
    auto* recorder = static_cast<TimeProbe*>(blur->addChild(new TimeProbe()));
    frame(*blur, c.first);
    ASSERT_EQ(recorder->times.size(), 4u) << c.name;
    for (float t : recorder->times) EXPECT_FLOAT_EQ(t, c.first) << c.name << ": first frame";
    recorder->times.clear();
    frame(*blur, c.second);
    ASSERT_EQ(recorder->times.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(recorder->times[i], c.expected[i], 1e-5) << c.name << ", sub-frame " << i;
    blur->release();
  }
  // High quality: sixteen sub-frames, newest first, 1/16 of the interval apart.
  MotionBlurNode* blur = new MotionBlurNode(screen, 100.0f, true);
  auto* recorder = static_cast<TimeProbe*>(blur->addChild(new TimeProbe()));
  frame(*blur, 3.0f);
  recorder->times.clear();
  frame(*blur, 4.6f);
  ASSERT_EQ(recorder->times.size(), 16u);
  for (int n = 0; n < 16; ++n) EXPECT_NEAR(recorder->times[n], 4.6f - 0.1f * n, 1e-5) << n;
  blur->release();
}

TEST_F(RenderTargetTest, HighQualityMotionBlurOfAStillSquareIsTheSquare) {
  MotionBlurNode* blur = new MotionBlurNode(screen, 100.0f, true);
  blur->addChild(new QuadNode(-0.25f, -0.25f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f));
  frame(*blur, 1.0f);
  auto picture = frame(*blur, 1.5f);
  auto centre = testgl::pixel(picture, testgl::width() / 2, testgl::height() / 2);
  EXPECT_EQ(centre.g, 255);
  EXPECT_EQ(centre.r, 0);
  EXPECT_EQ(testgl::pixel(picture, 4, 4).g, 0);
  blur->release();
}

// Sixteen sub-frames of a square 0.1 wide moving 0.8 in the interval, 0.05 apart: overlapping
// ghosts make one even smear from the oldest place (0.75 of the way back) to the newest.
TEST_F(RenderTargetTest, HighQualityMotionBlurSmearsAMovingSquareEvenly) {
  MotionBlurNode* blur = new MotionBlurNode(screen, 100.0f, true);
  blur->addChild(new QuadNode(-1.4f, -0.05f, 0.1f, 0.8f, 1.0f, 1.0f, 0.0f));
  frame(*blur, 1.0f);
  auto picture = frame(*blur, 2.0f);  // newest ghost at [0.2, 0.3], oldest at [-0.55, -0.45]
  testgl::savePng(picture, "motion_blur_high_quality");
  const int y = testgl::height() / 2;
  // Inside the smear each pixel is covered by two of the sixteen ghosts: 2/16 of the light.
  for (float x = -0.4f; x < 0.2f; x += 0.05f)
    EXPECT_NEAR(testgl::pixel(picture, pixelX(x) + 1, y).r, 32, 4) << x;
  EXPECT_EQ(testgl::pixel(picture, pixelX(-0.6f), y).r, 0);
  EXPECT_EQ(testgl::pixel(picture, pixelX(0.35f), y).r, 0);
  EXPECT_EQ(testgl::pixel(picture, testgl::width() / 2, pixelRowFromTop(0.2f)).r, 0);
  blur->release();
}

// The captured picture: at the start of the window it stands in place, facing the viewer; it
// then tilts back and, in the second half, sinks towards the horizon while the tint covers it.
TEST_F(RenderTargetTest, FallingPictureFallsBackAndSinks) {
  const float fallEnd = 10.0f, span = 1.7777778f;
  FallingPictureNode* fall = new FallingPictureNode(screen, fallEnd);
  EXPECT_FLOAT_EQ(fall->startTime, fallEnd - span);
  fall->addChild(new QuadNode(-0.1f, -0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 1.0f));
  auto markRow = [](const std::vector<std::uint8_t>& picture) {
    double sum = 0, count = 0;
    for (int y = 0; y < testgl::height(); ++y)
      for (int x = 0; x < testgl::width(); ++x) {
        auto p = testgl::pixel(picture, x, y);
        if (p.b > p.r + 25 && p.b > p.g + 25) sum += y, count += 1;
      }
    return count > 0 ? sum / count : -1.0;
  };
  double rows[4];
  const float es[4] = {0.0f, 0.5f, 0.65f, 0.8f};
  for (int i = 0; i < 4; ++i) {
    auto picture = frame(*fall, fallEnd - span + es[i] * span);
    testgl::savePng(picture, "falling_picture_" + std::to_string(int(es[i] * 100)));
    rows[i] = markRow(picture);
    ASSERT_GE(rows[i], 0.0) << "mark not seen at e = " << es[i];
  }
  EXPECT_NEAR(rows[0], testgl::height() / 2.0, 2.0);  // untilted: the mark where it was drawn
  EXPECT_GT(rows[2], rows[1] + 10);
  EXPECT_GT(rows[3], rows[2] + 10);

  // At the end the tint is opaque: palette entry 2 at the bottom of the screen.
  auto last = frame(*fall, fallEnd);
  testgl::savePng(last, "falling_picture_100");
  auto bottom = testgl::pixel(last, testgl::width() / 2, testgl::height() - 2);
  EXPECT_NEAR(bottom.r, 108, 6);
  EXPECT_NEAR(bottom.g, 110, 6);
  EXPECT_NEAR(bottom.b, 88, 6);
  // And the band above it reaches palette entry 1 at the top.
  auto top = testgl::pixel(last, testgl::width() / 2, 0);
  EXPECT_NEAR(top.r, 65, 4);
  EXPECT_NEAR(top.g, 115, 4);
  EXPECT_NEAR(top.b, 120, 4);
  fall->release();
}

namespace {
// Moves its children by a fixed offset.
class OffsetNode : public Node {
 public:
  OffsetNode(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
  void render(float time) override {
    glPushMatrix();
    glTranslatef(x, y, z);
    renderChildren(time);
    glPopMatrix();
  }
  float x, y, z;
};

LifeGridNode* gliderField(const ColourRecord* colour) {
  auto* grid = new LifeGridNode(32, 16, 8.0f, 4.0f, 3, colour, app().programs[0], 0.222222f);
  const int glider[5][2] = {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  for (int g = 0; g < 4; ++g)
    for (const auto& c : glider) grid->setCell(0, 3 + 8 * g + c[0], 3 + 3 * (g % 2) + c[1], 1);
  return grid;
}
}  // namespace

// The show's arrangement over a Life field: a motion blur capped at one generation over the
// field, and a glow over a second copy of it. After a jump of many generations the blurred
// field is still made of whole rings (sub-frames at most one generation old), and the glow
// lights the space between the rings.
TEST_F(RenderTargetTest, LifeFieldUnderMotionBlurAndGlow) {
  Node* root = new Node();
  MotionBlurNode* blur = new MotionBlurNode(screen, 1e9f, false);
  LifeGridNode* blurred = gliderField(app().palette[4]);
  blur->setSpreadLimit(blurred->period);
  root->addChild(blur)->addChild(new OffsetNode(-4.0f, 0.2f, 0.0f))->addChild(blurred);
  GlowNode* glow = new GlowNode(screen, 1e9f);
  root->addChild(glow)->addChild(new OffsetNode(-4.0f, -4.2f, 0.0f))->addChild(gliderField(app().palette[8]));

  frame(*root, 0.1f);
  auto picture = frame(*root, 9.05f);  // 40 generations later, a quarter into a transition
  testgl::savePng(picture, "life_field_blur_glow");
  int lit = 0, litBelow = 0;
  for (int y = 0; y < testgl::height(); ++y)
    for (int x = 0; x < testgl::width(); ++x) {
      auto p = testgl::pixel(picture, x, y);
      if (p.r > 60) (y < testgl::height() / 2 ? lit : litBelow) += 1;
    }
  EXPECT_GT(lit, 100);
  EXPECT_GT(litBelow, lit);  // the glowed copy spreads its light over more pixels
  root->release();
}

// Separate fixture: this one creates and destroys the resources itself.
class SharedResourceTest : public GlTest {};

TEST_F(SharedResourceTest, TeardownLeavesNoGlObjectOrBlockBehind) {
  const long blocksBefore = core::heapLiveBlocks();
  createSharedResources(640, 480);
  AppContext& a = app();
  EXPECT_FLOAT_EQ(a.aspect, 1.3333334f);
  ASSERT_TRUE(a.textures && a.textures[0] && a.textures[1]);
  EXPECT_EQ(a.textures[1]->width, 640);
  EXPECT_EQ(a.textures[1]->height, 480);
  EXPECT_EQ(a.textures[0]->width, 1024);
  std::vector<GLuint> textures, framebuffers, renderbuffers, buffers, programs;
  for (int i = 0; i < 2; ++i) {
    RenderTarget* t = a.textures[i];
    for (int k = 0; k < t->textureCount; ++k) {
      textures.push_back(t->textures[k]);
      framebuffers.push_back(t->framebuffers[k]);
    }
    renderbuffers.push_back(t->depthBuffer);
    Mesh* m = a.meshes[i];
    ASSERT_TRUE(m);
    for (GLuint b : {m->positionBuffer, m->indexBuffer, m->texCoordBuffer, m->normalBuffer}) buffers.push_back(b);
  }
  for (int i = 0; i < 5; ++i) programs.push_back(GLuint(a.programs[i]->handle));
  ASSERT_TRUE(a.patterns && a.patterns[0]);
  textures.push_back(a.patterns[0]->glName);
  for (GLuint n : textures) EXPECT_TRUE(glIsTexture(n)) << n;
  for (GLuint n : framebuffers) EXPECT_TRUE(glext::glIsFramebufferEXT(n)) << n;
  for (GLuint n : renderbuffers) EXPECT_TRUE(glext::glIsRenderbufferEXT(n)) << n;
  for (GLuint n : buffers) EXPECT_TRUE(glext::glIsBufferARB(n)) << n;
  for (GLuint n : programs) EXPECT_TRUE(glext::glIsProgram(n)) << n;

  destroySharedResources();
  for (GLuint n : textures) EXPECT_FALSE(glIsTexture(n)) << n;
  for (GLuint n : framebuffers) EXPECT_FALSE(glext::glIsFramebufferEXT(n)) << n;
  for (GLuint n : renderbuffers) EXPECT_FALSE(glext::glIsRenderbufferEXT(n)) << n;
  for (GLuint n : buffers) EXPECT_FALSE(glext::glIsBufferARB(n)) << n;
  for (GLuint n : programs) EXPECT_FALSE(glext::glIsProgram(n)) << n;
  EXPECT_EQ(a.textures, nullptr);
  EXPECT_EQ(a.meshes, nullptr);
  EXPECT_EQ(a.programs, nullptr);
  EXPECT_EQ(a.patterns, nullptr);
  EXPECT_EQ(core::heapLiveBlocks(), blocksBefore);
}

TEST_F(SharedResourceTest, DestroyWithEmptySlotsSkipsThem) {
  createSharedResources(testgl::width(), testgl::height());
  AppContext& a = app();
  destroyRenderTarget(a.textures[0]);
  a.textures[0] = nullptr;
  destroyMesh(*a.meshes[1]);
  core::heapDelete(a.meshes[1]);
  a.meshes[1] = nullptr;
  destroySharedResources();
  EXPECT_EQ(a.textures, nullptr);
  EXPECT_EQ(a.meshes, nullptr);
}

// The motion blur's content rectangle: boxes projected into the viewport the drawing went to
// (which need not be the one in effect when the gathering began: the blur starts before it
// enters its target), grown by the margin and cut to that viewport; a box reaching behind the
// eye leaves the extent unknown.
class ContentBoundsTest : public GlTest {};

TEST_F(ContentBoundsTest, BoxesBecomeTheWindowRectangleTheyCover) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 100.0, 0.0, 50.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_VIEWPORT_BIT);
  glViewport(0, 0, 100, 40);
  beginContentBounds();
  glViewport(0, 0, 100, 50);  // the drawing's own viewport: model units are pixels
  const float low[3] = {10, 5, 0}, high[3] = {30, 15, 0};
  reportContentBox(low, high);
  const float top[3] = {40, 45, 0}, beyondTop[3] = {45, 60, 0};
  reportContentBox(top, beyondTop, 1.0f);
  ContentRect rect;
  ASSERT_TRUE(endContentBounds(2, &rect));
  EXPECT_EQ(rect.x0, 8);
  EXPECT_EQ(rect.y0, 3);
  EXPECT_EQ(rect.x1, 48);  // 45 + 1 pixel of line + 2 of margin
  EXPECT_EQ(rect.y1, 50);  // cut at the drawing viewport's top, not the first one's

  beginContentBounds();
  ASSERT_TRUE(endContentBounds(2, &rect));
  EXPECT_TRUE(rect.empty());  // nothing drawn

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 2.0, 0.01, 100.0);
  glMatrixMode(GL_MODELVIEW);
  beginContentBounds();
  const float ahead[3] = {-1, -1, -5}, behind[3] = {1, 1, 5};  // z from in front of the eye to behind it
  reportContentBox(ahead, behind);
  EXPECT_FALSE(endContentBounds(2, &rect));

  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
