// Scenes 4 to 6 and their nodes: the spin and pulse transforms, the Life history tree, the ring
// shader, the beat-driven colours, fades and zoom, and frames of each scene checked by colour
// and place (no exact rasterisation), plus the empty frames at the scene boundaries.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/life_grid.h"
#include "render/mesh.h"
#include "render/mesh_node.h"
#include "render/shader_program.h"
#include "render/shared_resources.h"
#include "render/text_cycler.h"
#include "scene/app_context.h"
#include "scenes/life_history.h"
#include "scenes/life_patterns.h"
#include "scenes/scenes.h"
#include "scenes/spin_pulse_nodes.h"
#include "shell/png_file.h"
#include "support/gl_test.h"

namespace {
constexpr int kWidth = 320, kHeight = 180;

// Reads the modelview matrix when rendered.
class MatrixProbe : public Node {
 public:
  void render(float) override { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
  float m[16] = {};
};

struct Counts {
  int cyan = 0, orange = 0, white = 0, lineOrange = 0, content = 0;
  double sumX = 0.0, sumY = 0.0;  // of content pixels
};

// Background is palette entry 0, (62, 66, 58).
Counts classify(const std::vector<std::uint8_t>& rgb, int width, int height, int fromRow = 0) {
  Counts c;
  for (int y = fromRow; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      int r = p[0], g = p[1], b = p[2];
      if (r < 90 && g > 140 && b > 140) ++c.cyan;
      if (r > 200 && g > 100 && g < 200 && b < 60) ++c.orange;
      if (r > 200 && g > 200 && b > 200) ++c.white;
      if (r > 229 && g > 127 && g < 192 && b < 39) ++c.lineOrange;
      if (std::abs(r - 62) + std::abs(g - 66) + std::abs(b - 58) > 30) {
        ++c.content;
        c.sumX += x;
        c.sumY += y;
      }
    }
  }
  return c;
}

// Every fixture of this file opens the context at the show's 16:9 shape.
class WideGlTest : public GlTest {
 protected:
  static void SetUpTestSuite() { testgl::openContext(kWidth, kHeight); }
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_EQ(testgl::width(), kWidth);
    ASSERT_EQ(testgl::height(), kHeight);
  }
};

class SceneTest : public WideGlTest {
 protected:
  void SetUp() override {
    WideGlTest::SetUp();
    createSharedResources(testgl::width(), testgl::height());
  }
  void TearDown() override { destroySharedResources(); }
  // One frame as the show draws it: cleared to palette entry 0, the scene at show time t.
  std::vector<std::uint8_t> frame(Node& scene, float t) {
    const ColourRecord* bg = app().palette[0];
    testgl::beginFrame(bg->r, bg->g, bg->b);
    scene.render(t);
    testgl::endFrame();
    return testgl::readPixels();
  }
};

// Owns a prepared scene for one test.
template <class S>
struct Held {
  explicit Held(S* s) : scene(s) {
    holder.addChild(s);
    s->prepare();
  }
  ~Held() { holder.releaseChildren(); }
  Node holder;
  S* scene;
};

Scene4Node* newScene4() { return new Scene4Node(142.222229f, 156.444443f, 5.0f, 10.0f, 300.0f, 300.0f); }
Scene5Node* newScene5() { return new Scene5Node(156.444443f, 184.888885f); }
Scene6Node* newScene6() { return new Scene6Node(184.888885f, 202.666672f); }
}  // namespace

// ---- SpinNode and PulseNode -------------------------------------------------------------

TEST(SpinPulse, AnglesAndScalesFollowTheirFormulas) {
  SpinNode steady(0, 0, 1, -20.0f, 0.0f, 1.777778f, 0.44178647f);
  EXPECT_FLOAT_EQ(steady.angleAt(3.0f), -60.0f);  // amplitude 0: exactly baseSpeed per second
  SpinNode whirl(0, 0, 1, 300.0f, 300.0f, 1.777778f, 1.777778f);
  // r (300 sin((1.777778 + r) / 1.777778) + 300) at r = 1.777778: 1.777778 x (300 sin 2 + 300).
  EXPECT_NEAR(whirl.angleAt(1.777778f), 1.777778 * (300.0 * std::sin(2.0) + 300.0), 1e-2);
  float amplitude = 10.0f;
  PulseNode pulse(0.894f, 0.0f, 0.447f, 2.0818696f, 0.44178647f, &amplitude);
  EXPECT_NEAR(pulse.scaleAt(1.0f), 10.0 * (1.0 + std::sin((2.0818696 + 1.0) / 0.44178647)), 1e-4);
  amplitude = 0.0f;
  EXPECT_EQ(pulse.scaleAt(1.0f), 0.0f);
}

class SpinPulseGl : public WideGlTest {};

TEST_F(SpinPulseGl, SpinTurnsAtBaseSpeedAndPulsePlacesItsChildren) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SpinNode* spin = new SpinNode(0, 0, 1, 30.0f, 0.0f, 0.5f, 2.0f);
  MatrixProbe* probe = static_cast<MatrixProbe*>(spin->addChild(new MatrixProbe));
  Node holder;
  holder.addChild(spin);
  spin->render(2.0f);  // 60 degrees about z
  EXPECT_NEAR(probe->m[0], 0.5f, 1e-5);
  EXPECT_NEAR(probe->m[1], std::sqrt(3.0f) / 2.0f, 1e-5);

  float amplitude = 0.0f;
  PulseNode* pulse = new PulseNode(1.0f, 2.0f, 3.0f, 0.0f, 1.0f, &amplitude);
  MatrixProbe* placed = static_cast<MatrixProbe*>(pulse->addChild(new MatrixProbe));
  holder.addChild(pulse);
  pulse->render(0.3f);  // amplitude 0: at the parent's origin
  EXPECT_EQ(placed->m[12], 0.0f);
  EXPECT_EQ(placed->m[13], 0.0f);
  EXPECT_EQ(placed->m[14], 0.0f);
  amplitude = 1.0f;
  pulse->render(float(M_PI / 2));  // s = sin(pi / 2) + 1 = 2
  EXPECT_NEAR(placed->m[12], 2.0f, 1e-5);
  EXPECT_NEAR(placed->m[13], 4.0f, 1e-5);
  EXPECT_NEAR(placed->m[14], 6.0f, 1e-5);
  holder.releaseChildren();
}

// ---- LifeHistoryNode ----------------------------------------------------------------------

TEST(LifeHistory, APeriodThatIsNotPositiveIsRefused) {
  EXPECT_THROW(LifeHistoryNode(0.0f), std::invalid_argument);
  EXPECT_THROW(LifeHistoryNode(-0.5f), std::invalid_argument);
  EXPECT_NO_THROW(LifeHistoryNode(0.444444f));
}

TEST(LifeHistory, TreeOfTheSeedHasTheRootThenOneLayerPerGeneration) {
  LifeHistoryNode tree;
  tree.buildTree();
  // Live cells per generation of the seed (.#. / ### / ..#), counted by hand on paper for the
  // first steps and by an independent simulation further on.
  const struct {
    int generation, live;
  } live[] = {{1, 6}, {2, 7}, {3, 9}, {4, 8}, {8, 18}, {16, 23}, {32, 32}};
  EXPECT_EQ(tree.generationEnd[0], 0);
  for (const auto& l : live)
    EXPECT_EQ(tree.generationEnd[l.generation] - tree.generationEnd[l.generation - 1], 2 * l.live + (l.generation == 1 ? 2 : 0))
        << "generation " << l.generation;
  EXPECT_EQ(tree.lineCount, tree.indexCount / 2);
  EXPECT_EQ(tree.indexCount, tree.generationEnd[32]);
  EXPECT_EQ(tree.vertexCount, tree.lineCount + 1);  // two root points, then one point per line

  // The root: two points at (30, -1, 30) joined by a zero-length line.
  EXPECT_EQ(tree.indices[0], 0);
  EXPECT_EQ(tree.indices[1], 1);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(tree.vertices[3 * p + 0], 30.0f);
    EXPECT_EQ(tree.vertices[3 * p + 1], -1.0f);
    EXPECT_EQ(tree.vertices[3 * p + 2], 30.0f);
  }
  // Generation 1, row by row: every line starts at the root point 1, the cells at height 0.
  const int gen1[6][2] = {{30, 30}, {31, 30}, {32, 30}, {30, 31}, {32, 31}, {32, 32}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tree.indices[2 + 2 * i], 1);
    int point = tree.indices[3 + 2 * i];
    EXPECT_EQ(point, 2 + i);
    EXPECT_EQ(tree.vertices[3 * point + 0], float(gen1[i][0]));
    EXPECT_EQ(tree.vertices[3 * point + 1], 0.0f);
    EXPECT_EQ(tree.vertices[3 * point + 2], float(gen1[i][1]));
  }
  // Generation 2: each cell joins the first live cell of generation 1 met scanning columns -1..1
  // outside, rows -1..1 inside (worked out by hand from the two layers above).
  const int gen2[7][3] = {{31, 29, 2}, {30, 30, 2}, {32, 30, 3}, {30, 31, 2}, {32, 31, 3}, {33, 31, 4}, {31, 32, 5}};
  for (int i = 0; i < 7; ++i) {
    int at = tree.generationEnd[1] + 2 * i;
    int point = tree.indices[at + 1];
    EXPECT_EQ(tree.indices[at], gen2[i][2]) << "cell " << gen2[i][0] << "," << gen2[i][1];
    EXPECT_EQ(tree.vertices[3 * point + 0], float(gen2[i][0]));
    EXPECT_EQ(tree.vertices[3 * point + 1], 1.0f);
    EXPECT_EQ(tree.vertices[3 * point + 2], float(gen2[i][1]));
  }
  // No cell after generation 1 hangs from the root.
  for (int i = tree.generationEnd[1]; i < tree.indexCount; i += 2) ASSERT_GE(tree.indices[i], 2) << i;
}

TEST(LifeHistory, AGenerationWithoutLiveCellsAddsNothing) {
  static const LifeCell lonely[] = {{0, 0}};
  static const LifePattern single{"single", 1, lonely};
  LifeHistoryNode tree;
  tree.seed = &single;  // a single cell dies at once
  tree.buildTree();
  for (int g = 1; g <= 32; ++g) EXPECT_EQ(tree.generationEnd[g], 2) << g;
  EXPECT_EQ(tree.vertexCount, 2);
}

TEST(LifeHistory, GrowthFollowsTheBeat) {
  LifeHistoryNode tree;
  const struct {
    float t;
    int k;
    float f;
  } cases[] = {{0.0f, 1, 0.0f}, {0.2f, 1, 0.45f}, {0.444444f, 2, 0.0f}, {1.0f, 3, 0.25f}, {14.3f, 32, 1.0f}, {28.0f, 32, 1.0f}};
  for (const auto& c : cases) {
    int k = 0;
    float f = -1.0f;
    ASSERT_TRUE(tree.growthAt(c.t, &k, &f)) << c.t;
    EXPECT_EQ(k, c.k) << c.t;
    EXPECT_NEAR(f, c.f, 1e-4) << c.t;
  }
  int k = 0;
  float f = 0.0f;
  EXPECT_FALSE(tree.growthAt(-0.1f, &k, &f));
}

class LifeHistoryGl : public SceneTest {};

TEST_F(LifeHistoryGl, CompleteLayersComeFromTheBuffersAndAFailedBufferDropsOnlyThem) {
  Node holder;
  LifeHistoryNode* tree = static_cast<LifeHistoryNode*>(holder.addChild(new LifeHistoryNode));
  tree->prepare();
  ASSERT_TRUE(tree->lines && tree->lines->positionBuffer && tree->lines->indexBuffer);
  EXPECT_EQ(tree->lineColour, app().palette[8]);
  // lit: pixels that are not black (lines on black)
  auto lit = [](const std::vector<std::uint8_t>& rgb) {
    int n = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) n += (rgb[i] + rgb[i + 1] + rgb[i + 2]) > 60;
    return n;
  };
  // Looked at from above the middle of the tree.
  auto picture = [&](float t) {
    testgl::beginFrame(0, 0, 0);
    glTranslatef(0.0f, 0.0f, -40.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(-31.0f, 0.0f, -31.0f);
    tree->render(t);
    testgl::endFrame();
    return testgl::readPixels();
  };
  const int late = lit(picture(10.0f));     // generations 1 to 22 whole, 23 growing
  const int early = lit(picture(0.9f));     // generations 1 and 2 whole, 3 growing
  EXPECT_GT(late, early);
  EXPECT_GT(early, 0);
  GLuint saved = tree->lines->positionBuffer;
  tree->lines->positionBuffer = 0;          // as if the upload had failed
  const int growingOnly = lit(picture(10.0f));
  tree->lines->positionBuffer = saved;
  EXPECT_GT(growingOnly, 0);
  EXPECT_LT(growingOnly, late);
  EXPECT_EQ(lit(picture(-0.5f)), 0);
  holder.releaseChildren();
}

// ---- the ring shader of the flat field ------------------------------------------------------

TEST_F(SceneTest, RingShaderDrawsTheRingAndDiscardsEverythingElse) {
  Held<Scene5Node> held(newScene5());
  ShaderProgram* ring = held.scene->ringProgram;
  ASSERT_TRUE(ring && ring->linked) << (ring ? programInfoLog(*ring) : "");
  testgl::beginFrame(0.0f, 0.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glext::glUseProgramObjectARB(ring->handle);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(0, 0);
  glTexCoord2f(1, 0); glVertex2f(1, 0);
  glTexCoord2f(1, 1); glVertex2f(1, 1);
  glTexCoord2f(0, 1); glVertex2f(0, 1);
  glEnd();
  glext::glUseProgramObjectARB(0);
  testgl::endFrame();
  auto rgb = testgl::readPixels();
  // Squared distance from the centre 0 (centre), 0.15 (on the ring), 0.5 (corner).
  testgl::Rgb centre = testgl::pixel(rgb, kWidth / 2, kHeight / 2);
  int ringX = int(kWidth * (0.5 + std::sqrt(0.15)));
  testgl::Rgb onRing = testgl::pixel(rgb, ringX, kHeight / 2);
  testgl::Rgb corner = testgl::pixel(rgb, 1, 1);
  EXPECT_EQ(centre.r, 0);
  EXPECT_EQ(centre.b, 255);
  EXPECT_EQ(onRing.r, 255);
  EXPECT_EQ(onRing.b, 0);
  EXPECT_EQ(corner.r, 0);
  EXPECT_EQ(corner.b, 255);
}

// ---- scene 4 ----------------------------------------------------------------------------

TEST_F(SceneTest, Scene4ColoursScaleAndBreathingByTheBeat) {
  Held<Scene4Node> held(newScene4());
  Scene4Node& s = *held.scene;
  ASSERT_TRUE(s.solid);
  const ColourRecord* cyan = app().palette[7];
  const ColourRecord* orange = app().palette[8];
  EXPECT_EQ(s.cyan, cyan);
  EXPECT_EQ(s.pulseSource, &s.pulseAmplitude);
  s.animate(142.5f);  // b = 0.277778: first beat of the pair
  EXPECT_EQ(s.solid->wireColour, cyan);
  EXPECT_EQ(s.solid->fillColour, app().palette[1]);
  s.animate(143.0f);  // b = 0.777778
  EXPECT_EQ(s.solid->wireColour, orange);
  s.animate(155.555556f);
  EXPECT_EQ(s.solid->fillColour, s.fadeColour);
  EXPECT_NEAR(s.fadeColour->a, 0.5f, 1e-5);
  EXPECT_NEAR(s.fadeColour->g, 0.450980f, 1e-6);
  EXPECT_EQ(s.scale[0], 5.0f);
  EXPECT_EQ(s.pulseAmplitude, 10.0f);
  s.animate(156.222222f);  // g = 0.5
  EXPECT_NEAR(s.scale[0], 2.5f, 1e-4);
  EXPECT_NEAR(s.scale[2], 2.5f, 1e-4);
  EXPECT_NEAR(s.pulseAmplitude, 5.0f, 1e-3);
  s.animate(156.222222f);  // the stored amplitude shrinks again every frame
  EXPECT_NEAR(s.pulseAmplitude, 2.5f, 1e-3);
  EXPECT_EQ(s.solid->scale, s.scale);
}

// The pen of the wire is drawn in immediate mode right after glDrawElements, with the checker
// texture bound: it must carry the texture coordinates of the corners it runs between, not
// whatever the current coordinate happens to be. Read back through GL feedback.
TEST_F(SceneTest, Scene4PenCarriesItsCornersTextureCoordinates) {
  Held<Scene4Node> held(newScene4());
  Scene4Node& s = *held.scene;
  ASSERT_TRUE(s.solid && s.solid->texture);
  s.scale[0] = s.scale[1] = s.scale[2] = 1.0f;  // the whole solid inside the view
  s.solid->progressEnabled = true;
  s.solid->progress = 30.5f / 60.0f;  // the pen half way from corner 30 (0, 0) to corner 31 (0, 1)
  std::vector<GLfloat> buffer(1 << 16);
  testgl::beginFrame(0, 0, 0);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glTexCoord4f(7.0f, 7.0f, 0.0f, 1.0f);
  s.solid->render(0.0f);
  GLint used = glRenderMode(GL_RENDER);
  testgl::endFrame();
  ASSERT_GT(used, 0);
  // Tokens: a vertex is x, y, z, four colour values and four texture values.
  const int vertex = 11;
  const GLfloat* last = nullptr;
  for (GLint i = 0; i < used;) {
    GLfloat token = buffer[i++];
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      last = &buffer[i];
      i += 2 * vertex;
    } else if (token == GL_POLYGON_TOKEN) {
      i += 1 + int(buffer[i]) * vertex;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      i += vertex;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      i += 1;
    } else {
      FAIL() << "unknown feedback token " << token;
    }
  }
  ASSERT_TRUE(last) << "no line in the feedback";
  const GLfloat* from = last + 7;           // texture of the pen's first vertex
  const GLfloat* to = last + vertex + 7;    // and of its tip
  EXPECT_NEAR(from[0], 0.0f, 1e-5);
  EXPECT_NEAR(from[1], 0.0f, 1e-5);
  EXPECT_NEAR(to[0], 0.0f, 1e-5);
  EXPECT_NEAR(to[1], 0.5f, 1e-5);
  // The pen is the palette's white.
  EXPECT_NEAR(last[3], 1.0f, 1e-3);
  EXPECT_NEAR(last[5], 1.0f, 1e-3);
}

TEST_F(SceneTest, Scene4WiresAreCyanThenOrangeAroundACentredCluster) {
  Counts first, second;
  {
    Held<Scene4Node> held(newScene4());
    auto rgb = frame(*held.scene, 142.5f);
    testgl::savePng(rgb, "scene4_142.5");
    first = classify(rgb, kWidth, kHeight);
    Counts lower = classify(rgb, kWidth, kHeight, kHeight * 2 / 3);  // below the greeting
    EXPECT_GT(lower.cyan, 30);
  }
  {
    Held<Scene4Node> held(newScene4());
    auto rgb = frame(*held.scene, 143.0f);
    testgl::savePng(rgb, "scene4_143.0");
    second = classify(rgb, kWidth, kHeight);
  }
  EXPECT_EQ(first.orange, 0);
  EXPECT_GT(second.orange, 30);
  // At 142.5 the cluster and the greeting sit around the middle of the picture.
  ASSERT_GT(first.content, 1000);
  EXPECT_NEAR(first.sumX / first.content, kWidth / 2.0, kWidth / 8.0);
  EXPECT_NEAR(first.sumY / first.content, kHeight / 2.0, kHeight / 4.0);
}

// ---- scene 5 ----------------------------------------------------------------------------

TEST_F(SceneTest, Scene5ShowsGlowingOrangeLinesOverBrownRings) {
  Held<Scene5Node> held(newScene5());
  auto rgb = frame(*held.scene, 175.0f);
  testgl::savePng(rgb, "scene5_175");
  Counts c = classify(rgb, kWidth, kHeight);
  EXPECT_GT(c.lineOrange, 20);
  EXPECT_EQ(c.cyan, 0);
  EXPECT_EQ(c.white, 0);
  EXPECT_GT(c.content, kWidth * kHeight / 10);
}

TEST_F(SceneTest, Scene5FlashesInFromWhite) {
  Held<Scene5Node> held(newScene5());
  auto rgb = frame(*held.scene, 156.5f);  // a quarter of the way into the 0.25 s flash
  Counts c = classify(rgb, kWidth, kHeight);
  EXPECT_GT(c.white, kWidth * kHeight / 2);
}

// ---- scene 6 ----------------------------------------------------------------------------

TEST(Scene6, ZoomSettlesInTheFirstSecondAndWordsFollowTheirSlots) {
  Scene6Node s(184.888885f, 202.666672f);
  EXPECT_NEAR(s.zoomAt(s.start + 0.5f), 5.0f, 1e-4);
  EXPECT_EQ(s.zoomAt(s.start + 1.0f), 0.0f);
  EXPECT_EQ(s.zoomAt(s.start + 7.0f), 0.0f);
  EXPECT_EQ(s.zoomAt(s.start - 0.6f), 15.0f);
  EXPECT_NEAR(s.zoomAt(s.start), 10.0f, 1e-4);
}

TEST_F(SceneTest, Scene6WordSlotsAndFieldPace) {
  Held<Scene6Node> held(newScene6());
  Scene6Node& s = *held.scene;
  ASSERT_TRUE(s.zoom);
  const TextCyclerNode* words = nullptr;
  const LifeGridNode* field = nullptr;
  std::vector<const Node*> stack{&s};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (auto w = dynamic_cast<const TextCyclerNode*>(n)) words = w;
    if (auto f = dynamic_cast<const LifeGridNode*>(n)) field = f;
    for (int i = 0; i < n->children().count; ++i) stack.push_back(n->children().items[i]);
  }
  ASSERT_TRUE(words && field);
  EXPECT_NEAR(words->cycle, 1.777778f, 1e-5);
  const struct {
    float show;
    const char* word;
  } slots[] = {{189.0f, "THANKS"}, {191.0f, "FOR"}, {193.0f, "WATCHING"}, {194.0f, "-VEXTAL-"}, {196.0f, ""}, {186.0f, ""}};
  for (const auto& slot : slots)
    EXPECT_STREQ(words->entries[words->indexAt(slot.show - s.start)], slot.word) << slot.show;
  EXPECT_NEAR(field->period, 0.444444f, 1e-6);
  EXPECT_EQ(field->columns, 128);
  EXPECT_EQ(field->rows, 64);
  s.render(s.start + 0.5f);
  EXPECT_NEAR(s.zoom->z, 5.0f, 1e-4);
}

TEST_F(SceneTest, Scene6ShowsTheOrangeFieldAndAWhiteWordOnlyInItsSlot) {
  Counts withWord, without;
  {
    Held<Scene6Node> held(newScene6());
    auto rgb = frame(*held.scene, 189.0f);
    testgl::savePng(rgb, "scene6_189");
    withWord = classify(rgb, kWidth, kHeight);
  }
  {
    Held<Scene6Node> held(newScene6());
    auto rgb = frame(*held.scene, 196.0f);
    testgl::savePng(rgb, "scene6_196");
    without = classify(rgb, kWidth, kHeight);
  }
  EXPECT_GT(withWord.white, 100);
  EXPECT_LT(without.white, 5);
  EXPECT_GT(withWord.orange + withWord.lineOrange, 200);
  EXPECT_GT(without.orange + without.lineOrange, 200);
  EXPECT_EQ(withWord.cyan, 0);
}

// ---- the boundaries, through the show executable ------------------------------------------------

TEST(SceneBoundaries, NoSceneDrawsAtTheExactBoundaryTimes) {
  for (const char* t : {"156.444443", "184.888885"}) {
    std::string path = std::string("boundary_") + t + ".png";
    std::remove(path.c_str());
    std::string command = std::string("SDL_AUDIODRIVER=dummy '") + VEXTAL_EXE +
                          "' --no-sound --windowed --size 160x90 --shot " + t + ":" + path + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(readPng(path, &w, &h, &rgb, &error)) << error;
    int other = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      other += !(rgb[i] == 62 && rgb[i + 1] == 66 && rgb[i + 2] == 58);
    EXPECT_EQ(other, 0) << t;
  }
}
