// Scenes 1 to 3 (the Life field with the credits, the spinning polygons, the sliced solids): the
// built trees' numbers against hand-computed values and the reference MT19937 sequence, and
// frames of the real show read back by pixels that do not depend on exact rasterisation.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "render/backdrop_node.h"
#include "render/curved_polygon.h"
#include "render/glow_node.h"
#include "render/life_grid.h"
#include "render/life_text.h"
#include "render/mesh.h"
#include "render/mesh_node.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "scene/path_node.h"
#include "scene/show_root.h"
#include "scene/transform_node.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "support/gl_test.h"

namespace {
constexpr int kWidth = 320, kHeight = 180;

Node* child(const Node* node, int i) { return node->children().items[i]; }

using Picture = std::vector<std::uint8_t>;
using PixelTest = std::function<bool(const testgl::Rgb&)>;

// Pixels of the picture in rows [top, bottom) that pass the test.
int countPixels(const Picture& picture, const PixelTest& test, int top = 0, int bottom = kHeight) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (test(testgl::pixel(picture, x, y))) ++n;
  return n;
}

bool nearRgb(const testgl::Rgb& p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}
const PixelTest isClearColour = [](const testgl::Rgb& p) { return nearRgb(p, 62, 66, 58, 0); };
const PixelTest isWhite = [](const testgl::Rgb& p) { return p.r > 230 && p.g > 230 && p.b > 230; };
const PixelTest isCyan = [](const testgl::Rgb& p) { return p.r < 120 && p.g > 180 && p.b > 180; };
const PixelTest isBright = [](const testgl::Rgb& p) { return p.r > 200 || p.g > 200 || p.b > 200; };

// Pixels of the 16 leftmost columns in rows [top, bottom) with more blue than red: the upper
// band of the solids' backdrop (black to teal), as against the khaki lower band.
int leftStripBlueCast(const Picture& picture, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 16; ++x) {
      testgl::Rgb p = testgl::pixel(picture, x, y);
      n += p.b > p.r;
    }
  return n;
}

// One frame as the show draws it: cleared to palette entry 0, the root's scenes at time t.
Picture showFrame(Node& root, float t) {
  const ColourRecord* c = app().palette[0];
  testgl::beginFrame(c->r, c->g, c->b);
  root.render(t);
  testgl::endFrame();
  return testgl::readPixels();
}

// The reference generator, advanced past `skip` draws; draws are scaled by 2^-32.
struct ReferenceDraws {
  explicit ReferenceDraws(int skip) { mt.discard(unsigned(skip)); }
  float next() { return float(double(mt()) * (1.0 / 4294967296.0)); }
  std::mt19937 mt{5489u};
};
}  // namespace

// The whole show tree, built and prepared once with a fresh generator, as the timeline does.
class ScenesTest : public GlTest {
 protected:
  static void SetUpTestSuite() {
    testgl::openContext(kWidth, kHeight);
    GlTest::SetUpTestSuite();
    if (testgl::width() != kWidth) return;
    createSharedResources(testgl::width(), testgl::height());
    resetAppRandom();
    root = buildShowRoot();
    root->prepare();
  }
  static void TearDownTestSuite() {
    if (root) {
      root->releaseChildren();
      root->release();
      root = nullptr;
      destroySharedResources();
    }
  }
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_EQ(testgl::width(), kWidth);
    ASSERT_NE(root, nullptr);
  }
  static Scene1Node* scene1() { return static_cast<Scene1Node*>(child(root, 0)); }
  static Scene2Node* scene2() { return static_cast<Scene2Node*>(child(root, 1)); }
  static Scene3Node* scene3() { return static_cast<Scene3Node*>(child(root, 2)); }
  // Scene 2: window -> falling picture -> (backdrop, path -> transforms -> polygon).
  static TransformNode* polygonTurn(int i) {
    return static_cast<TransformNode*>(child(child(child(child(scene2(), 0), 0), 1), i));
  }
  // Scene 3: window -> (backdrop, upright -> (path -> (4 blocks, glow -> steps, ...), lift)).
  static Node* scene3Path() { return child(child(child(scene3(), 0), 1), 0); }
  static TransformNode* stepTurn(int i) { return static_cast<TransformNode*>(child(child(scene3Path(), 4), i)); }

  static ShowRoot* root;
};
ShowRoot* ScenesTest::root = nullptr;

// ---- numbers ----

TEST_F(ScenesTest, FieldTimeIsEasedOnlyBeforeTheTextStart) {
  const Scene1Node& s = *scene1();
  EXPECT_NEAR(s.easedTime(3.555556f), 0.888889f, 1e-5f);  // half way: 3.555556 x 0.5^2
  // u = 1 / 7.111111 = 0.140625, s = u^2 (3 - 2u) = 0.0537643, t s^2 = 0.0028906
  EXPECT_NEAR(s.easedTime(1.0f), 0.0028906f, 1e-6f);
  EXPECT_EQ(s.easedTime(7.111111f), 7.111111f);
  EXPECT_EQ(s.easedTime(40.0f), 40.0f);
}

TEST_F(ScenesTest, CameraFlightPassesItsKeyframes) {
  struct Case {
    float time, x, y, z;
  } cases[] = {
      {0.0f, -28.125f, -84.375f, 3.0f},            // A
      {7.111111f, -28.125f, -75.0f, -120.0f},      // over "VEXTAL"
      {35.555556f, -281.25f, -75.0f, -120.0f},     // over "KR14"
      {56.444444f, -450.0f, -75.0f, -150.0f},      // C
  };
  for (const Case& c : cases) {
    float p[3];
    scene1()->path->positionAt(c.time, p);
    EXPECT_NEAR(p[0], c.x, 1e-3f) << c.time;
    EXPECT_NEAR(p[1], c.y, 1e-3f) << c.time;
    EXPECT_NEAR(p[2], c.z, 1e-3f) << c.time;
  }
  EXPECT_EQ(scene1()->path->keyCount, 8);
  EXPECT_TRUE(scene1()->path->external);
  EXPECT_TRUE(scene1()->grid->keepOnTwo);
}

TEST_F(ScenesTest, FirstPolygonTakesTheFirstFourDrawsOfTheShow) {
  const TransformNode* t0 = polygonTurn(0);
  EXPECT_NEAR(t0->x, 176.5693f, 1e-3f);
  EXPECT_NEAR(t0->y, -23.3295f, 1e-3f);
  EXPECT_NEAR(t0->z, -100.0f, 1e-4f);
  EXPECT_NEAR(t0->angle, -100.0f, 1e-4f);  // the depth, read as degrees
  EXPECT_NEAR(t0->spin, 20.1005f, 1e-3f);
  EXPECT_EQ(t0->axisZ, 1.0f);
  const auto* p0 = static_cast<const CurvedPolygonNode*>(child(t0, 0));
  EXPECT_NEAR(p0->sidesTo, 7.5290f, 1e-3f);
  EXPECT_EQ(p0->sidesFrom, 3.0f);
  EXPECT_NEAR(p0->morphRate, 1.0f / (78.222221f - 71.111115f), 1e-6f);
  EXPECT_EQ(p0->colour->r, 0.0f);
  EXPECT_NEAR(polygonTurn(999)->z, -0.1f, 1e-6f);
  EXPECT_NEAR(static_cast<const CurvedPolygonNode*>(child(polygonTurn(50), 0))->colour->g, 0.5f, 1e-6f);
  EXPECT_NEAR(static_cast<const CurvedPolygonNode*>(child(polygonTurn(50), 0))->colour->a, 0.5f, 1e-6f);
}

TEST_F(ScenesTest, PolygonsAndStaircaseDrawInTheirOrder) {
  // Scene 2 draws x, y, corners, spin per polygon; scene 3 then draws a, b per step.
  ReferenceDraws ref(0);
  for (int i = 0; i < Scene2Node::polygonCount; ++i) {
    float x = 256.0f * ref.next() - 32.0f, y = 64.0f * ref.next() - 32.0f, n = 5.0f * ref.next() + 3.0f;
    float spin = 30.0f * (2.0f * ref.next() - 1.0f);
    if (i % 97 != 0 && i != 999) continue;
    const TransformNode* t = polygonTurn(i);
    EXPECT_EQ(t->x, x) << i;
    EXPECT_EQ(t->y, y) << i;
    EXPECT_EQ(static_cast<const CurvedPolygonNode*>(child(t, 0))->sidesTo, n) << i;
    EXPECT_EQ(t->spin, spin) << i;
  }
  for (int i = 0; i < Scene3Node::staircaseSteps; ++i) {
    float a = 2.0f * ref.next() - 1.0f, b = 2.0f * ref.next() - 1.0f;
    const TransformNode* t = stepTurn(i);
    EXPECT_FLOAT_EQ(t->x, (1.0f + 0.07f * float(i)) * 8.0f * a) << i;
    EXPECT_EQ(t->y, -float(i));
    EXPECT_EQ(t->angle, 180.0f);
    EXPECT_EQ(t->axisX, 1.0f);
    const auto* step = static_cast<const SliceConvergeNode*>(child(t, 0));
    EXPECT_FLOAT_EQ(step->scale[2], 2.0f + b) << i;
    EXPECT_NEAR(step->convergeTime, 85.333336f + 0.444444f + 0.222222f * float(i), 1e-4f);
  }
}

TEST_F(ScenesTest, PolygonCameraRushesInDuringTheFirstBeat) {
  const auto* path = static_cast<const PathNode*>(child(child(child(scene2(), 0), 0), 1));
  float p[3];
  path->positionAt(57.333333f, p);
  EXPECT_NEAR(p[0], -100.0f, 1e-3f);
  EXPECT_NEAR(p[1], 0.0f, 1e-4f);
  EXPECT_NEAR(p[2], -1.0f, 1e-4f);
  EXPECT_FALSE(path->external);
}

TEST_F(ScenesTest, SharedSliceShiftSweepsByMinusOneAndBack) {
  Scene3Node& s = *scene3();
  struct Case {
    float time, shift;
  } cases[] = {{99.0f, 0.0f}, {100.0f, -0.5f}, {100.444444f, -1.0f}, {100.888889f, -0.5f}, {101.333333f, 0.0f},
               {120.0f, 0.0f}};
  for (const Case& c : cases) {
    s.animate(c.time);
    EXPECT_NEAR(s.sharedShift, c.shift, 2e-4f) << c.time;
  }
}

TEST_F(ScenesTest, BurstFadeAndWithdrawingBand) {
  Scene3Node& s = *scene3();
  s.animate(136.0f);
  EXPECT_NEAR(s.burst, 0.790123f, 1e-4f);
  for (const ColourRecord* c : {s.colourBlack, s.colourCyan, s.colourCream, s.colourKhaki})
    EXPECT_NEAR(c->a, 0.875f, 1e-4f);
  EXPECT_NEAR(s.backdrop->split, 1.0f - 0.5f * 0.875f, 1e-4f);
  s.animate(120.0f);  // back before the finale: everything as it was
  EXPECT_EQ(s.burst, 0.0f);
  EXPECT_EQ(s.colourBlack->a, 1.0f);
  EXPECT_EQ(s.backdrop->split, 0.5f);
  // The copies keep the palette's colours.
  EXPECT_EQ(s.colourCyan->g, app().palette[7]->g);
  EXPECT_EQ(s.colourKhaki->r, app().palette[2]->r);
}

TEST_F(ScenesTest, SliceDirectionsTurnOnlyAfterTheirStart) {
  Scene3Node& s = *scene3();
  s.animate(113.0f);
  EXPECT_EQ(s.modelDirection[2], 1.0f);
  EXPECT_EQ(s.modelDirection[0], 0.0f);
  s.animate(120.0f);
  // (sin 0.25t, -cos 0.25t sin 0.2t, cos 0.25t cos 0.2t)
  EXPECT_NEAR(s.modelDirection[0], std::sin(30.0f), 1e-4f);
  EXPECT_NEAR(s.modelDirection[1], -std::cos(30.0f) * std::sin(24.0f), 1e-4f);
  EXPECT_NEAR(s.modelDirection[2], std::cos(30.0f) * std::cos(24.0f), 1e-4f);
  EXPECT_EQ(s.staircaseDirection[2], 1.0f);
  s.animate(131.0f);  // d = 3: (-sin 0.99, cos 0.99 sin 0.99, cos 0.99 cos 0.99)
  EXPECT_NEAR(s.staircaseDirection[0], -std::sin(0.99f), 1e-4f);
  EXPECT_NEAR(s.staircaseDirection[1], std::cos(0.99f) * std::sin(0.99f), 1e-4f);
  EXPECT_NEAR(s.staircaseDirection[2], std::cos(0.99f) * std::cos(0.99f), 1e-4f);
  EXPECT_EQ(s.groundDirection[2], 1.0f);
}

TEST_F(ScenesTest, FinalIcosahedronRevealAndLift) {
  Scene3Node& s = *scene3();
  s.animate(138.666667f);
  EXPECT_NEAR(s.finalSolid->progress, 0.0f, 1e-4f);
  EXPECT_EQ(s.scrollShift, 0.0f);  // read at the convergence time before any write
  s.animate(140.444444f);
  EXPECT_NEAR(s.finalSolid->progress, 0.5f, 1e-4f);
  EXPECT_NEAR(s.scrollShift, std::fmod(140.444444f, 2.0f / 30.0f), 1e-6f);
  EXPECT_GT(s.scrollShift, 0.0f);  // a float step: an integer 2 / 30 would make it NaN
  EXPECT_NEAR(s.lift->y, 5.0f * (1.0f - (142.222229f - 140.444444f)) - 2.5f, 1e-4f);
  s.animate(141.722229f);
  EXPECT_NEAR(s.lift->y, 0.0f, 1e-3f);
  EXPECT_TRUE(s.finalSolid->wireEnabled);
  EXPECT_TRUE(s.finalSolid->progressEnabled);
  // The wire's width scales with the screen, in float: 2 x 320 / 1400.
  EXPECT_NEAR(app().meshes[0]->lineWidth, 2.0f * float(kWidth) / 1400.0f, 1e-6f);
}

TEST_F(ScenesTest, TreeNamesEveryPart) {
  const std::string show = dumpTree(*root);
  for (const char* scene : {"Scene1Node", "Scene2Node", "Scene3Node", "Scene4Node", "Scene5Node", "Scene6Node"})
    EXPECT_NE(show.find(scene), std::string::npos) << scene;
  // From here on, the subtrees of scenes 1 to 3 only.
  const std::string tree = dumpTree(*scene1()) + dumpTree(*scene2()) + dumpTree(*scene3());
  auto count = [&](const std::string& word) {
    int n = 0;
    for (std::size_t at = tree.find(word); at != std::string::npos; at = tree.find(word, at + 1)) ++n;
    return n;
  };
  for (const char* scene : {"Scene1Node", "Scene2Node", "Scene3Node"}) EXPECT_EQ(count(scene), 1) << scene;
  EXPECT_EQ(count("LifeTextNode"), 4);
  EXPECT_EQ(count("CurvedPolygonNode"), 1000);
  // 139 solids; M1 and M2 hang under two transforms each and are listed under both.
  EXPECT_EQ(count("SliceConvergeNode"), 141);
  EXPECT_EQ(count("[shared by 2 parents]"), 4);
  EXPECT_EQ(count("MotionBlurNode"), 1);
  EXPECT_EQ(count("GlowNode"), 2);
  EXPECT_EQ(count("FallingPictureNode"), 1);
  // The settings a reader needs: the credits' places and times, the first polygon, the field.
  EXPECT_EQ(count("\"VEXTAL\" at column 12, row 35; gathers 7.11111 to 24.8889 s"), 1);
  EXPECT_EQ(count("\"cedo42\" at column 190, row 9;"), 1);
  EXPECT_EQ(count("at (176.569, -23.3295, -100), turned -100 deg, spinning 20.1005 deg/s about (0, 0, 1)"), 1);
  EXPECT_EQ(count("256 x 64 cells over 600 x 150, a generation every 0.222222 s, keeps on two"), 1);
  EXPECT_EQ(count("at (1000.3, -177, 0)"), 1);  // block B4, off to the side
  EXPECT_EQ(count("30 slices, converging 136.889 to 138.667 s, scale (2, 2, 2), progressive wire"), 1);
}

TEST_F(ScenesTest, GlowOfTheSolidsClearsToAFreshTransparentBlack) {
  const auto* glow = static_cast<const GlowNode*>(child(scene3Path(), 4));
  ASSERT_NE(glow->clearColour, nullptr);
  EXPECT_EQ(glow->clearColour->a, 0.0f);
  EXPECT_EQ(glow->clearColour->r, 0.0f);
  EXPECT_EQ(glow->endTime, 1000000000.0f);
}

// ---- frames ----

TEST_F(ScenesTest, NoSceneDrawsAtTheBoundaries) {
  for (float t : {0.0f, 56.888889f, 85.333336f, 142.222229f}) {
    Picture picture = showFrame(*root, t);
    EXPECT_EQ(countPixels(picture, isClearColour), kWidth * kHeight) << t;
  }
}

TEST_F(ScenesTest, SceneFramesCarryTheirColours) {
  struct Case {
    float time;
    const char* name;
    std::function<void(const Picture&)> check;
  } cases[] = {
      {3.0f, "scene1_3s",
       [](const Picture& p) {
         // Teal rings of the field on the dark clear colour, which still fills most of the frame.
         int teal = countPixels(p, [](const testgl::Rgb& c) { return c.g > c.r + 25 && c.b > c.r + 25; });
         EXPECT_GT(teal, 100);
         EXPECT_GT(countPixels(p, isClearColour), kWidth * kHeight / 2);
         EXPECT_EQ(countPixels(p, isBright), 0);  // no text before 7.1 s
       }},
      {60.0f, "scene2_60s",
       [](const Picture& p) {
         // The flat backdrop dominates; white rims and black bodies of the polygons lie on it.
         EXPECT_GT(countPixels(p, isClearColour), kWidth * kHeight / 2);
         EXPECT_GT(countPixels(p, isWhite), 50);
         EXPECT_GT(countPixels(p, [](const testgl::Rgb& c) { return c.r < 15 && c.g < 15 && c.b < 15; }), 50);
       }},
      {85.1f, "scene2_falling",
       [](const Picture& p) {
         // Fallen picture: the teal band over the horizon, the khaki-tinted floor below.
         auto teal = [](const testgl::Rgb& c) { return c.g > c.r + 20 && c.b > c.r + 20; };
         auto khaki = [](const testgl::Rgb& c) { return c.r > c.b + 10 && c.g > c.b + 10; };
         EXPECT_GT(countPixels(p, teal, 0, kHeight / 8), kWidth * kHeight / 8 * 9 / 10);
         EXPECT_GT(countPixels(p, khaki, kHeight * 3 / 4, kHeight), kWidth * kHeight / 4 * 9 / 10);
       }},
      {100.0f, "scene3_100s",
       [](const Picture& p) {
         // The staircase glows cyan below the horizon; the upper band is teal at the top.
         EXPECT_GT(countPixels(p, isCyan, kHeight / 2, kHeight), 500);
         EXPECT_GT(countPixels(p, isCyan, kHeight / 2, kHeight), 4 * countPixels(p, isCyan, 0, kHeight / 2));
         EXPECT_TRUE(nearRgb(testgl::pixel(p, 2, 0), 65, 115, 120, 12));
         EXPECT_GT(leftStripBlueCast(p, kHeight / 4, kHeight / 2), 16 * kHeight / 4 * 9 / 10);
       }},
      {141.5f, "scene3_141s",
       [](const Picture& p) {
         // The band has withdrawn above the frame's top quarter; the traced icosahedron stands in
         // the middle third.
         EXPECT_EQ(leftStripBlueCast(p, kHeight / 4, kHeight * 3 / 4), 0);
         int middle = 0;
         for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
           for (int x = kWidth / 3; x < kWidth * 2 / 3; ++x)
             if (isCyan(testgl::pixel(p, x, y))) ++middle;
         EXPECT_GT(middle, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture = showFrame(*root, c.time);
    testgl::savePng(picture, c.name);
    c.check(picture);
  }
}

// The credit "VEXTAL" assembles from the cells that pass under its dots between 7.1 and 24.9 s,
// played generation by generation, and shows in the frame drawn at the end.
TEST_F(ScenesTest, CreditAssemblesFromTheField) {
  Scene1Node* scene = new Scene1Node(0.0f, 7.111111f, 14.222222f, 56.888889f);
  Node holder;
  holder.addChild(scene);
  scene->prepare();
  const auto* vextal = static_cast<const LifeTextNode*>(child(child(child(child(scene, 0), 0), 1), 0));
  auto litDots = [&] {
    int n = 0;
    for (int i = 0; i < vextal->dotStateCount; ++i) n += vextal->dotStates[i] != 0;
    return n;
  };
  Picture before = showFrame(holder, 7.0f);
  EXPECT_EQ(countPixels(before, isBright), 0);
  EXPECT_EQ(litDots(), 0);
  // Every generation once: the field advances and the text samples the cells under its dots
  // (the same steps its render takes, without drawing).
  LifeGridNode* grid = scene->grid;
  auto* text = const_cast<LifeTextNode*>(vextal);
  for (float t = 7.2f; t < 24.85f; t += 0.2f) {
    ASSERT_TRUE(grid->advanceTo(int(t / grid->period)));
    text->updateDots(t, [](int, int, float) {});
  }
  Picture assembled = showFrame(holder, 24.85f);
  testgl::savePng(assembled, "scene1_vextal");
  EXPECT_GT(litDots(), 120);
  // The lit dots show white in the upper half of the frame, where the camera holds the text.
  int upper = countPixels(assembled, isWhite, 0, kHeight / 2);
  EXPECT_GT(upper, 300);
  EXPECT_GT(upper, 5 * countPixels(assembled, isWhite, kHeight / 2, kHeight));
  holder.releaseChildren();
}

// Building and releasing a scene gives back every block it took: the owned colour records (the
// polygons' greys, the solids' four copies, the glow's replaced clear colour, freed once), the
// scale triples, the keyframes and every node.
TEST_F(ScenesTest, ReleasedScenesLeaveNoBlockBehind) {
  struct Case {
    std::function<Node*()> make;
    float time;  // a frame inside the scene's window is drawn before the release
  } cases[] = {
      {[] { return new Scene1Node(0.0f, 7.111111f, 14.222222f, 56.888889f); }, 20.0f},
      {[] { return new Scene2Node(56.888889f, 71.111115f, 78.222221f, 85.333336f); }, 84.0f},
      {[] { return new Scene3Node(0.0f, 85.333336f, 92.444443f, 113.777779f, 128.0f, 3.555556f, 142.222229f); },
       140.0f},
  };
  for (const Case& c : cases) {
    const long before = core::heapLiveBlocks();
    Node* scene = c.make();
    scene->prepare();
    showFrame(*scene, c.time);
    EXPECT_GT(core::heapLiveBlocks(), before + 5) << scene->className();
    scene->release();
    EXPECT_EQ(core::heapLiveBlocks(), before);
  }
}
