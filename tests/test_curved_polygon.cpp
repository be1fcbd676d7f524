// Curved polygon: fan geometry for whole, fractional and out-of-range corner counts, the morph
// of the corner count, and a rendered shape whose concave sides show at the expected radii.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/curved_polygon.h"
#include "render/shader_program.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "support/gl_test.h"

namespace {
struct BuildCase {
  float sides;
  int drawn;     // triangles drawn = corners
  int capacity;  // vertices held: corners rounded up to even, plus the centre
};

const BuildCase buildCases[] = {
    {3.0f, 3, 5}, {4.0f, 4, 5}, {3.5f, 4, 5}, {3.25f, 4, 5}, {5.0f, 5, 7}, {7.9f, 8, 9}, {8.0f, 8, 9},
    // Out of range: built as a triangle.
    {2.5f, 3, 5}, {0.0f, 3, 5}, {-4.0f, 3, 5}, {NAN, 3, 5},
};

// Texture coordinate (u, v) of vertex i.
std::pair<float, float> uv(const CurvedPolygon& s, std::uint32_t i) { return {s.texCoords[3 * i], s.texCoords[3 * i + 1]}; }
}  // namespace

TEST(CurvedPolygon, BuildsOneCurveTrianglePerSide) {
  for (const BuildCase& c : buildCases) {
    SCOPED_TRACE(c.sides);
    CurvedPolygon shape;
    shape.build(c.sides);
    EXPECT_EQ(shape.triangleCount, c.drawn);
    EXPECT_EQ(shape.capacity, c.capacity);
    for (int k = 0; k < shape.triangleCount; ++k) {
      const std::uint32_t* tri = shape.indices + 3 * k;
      // Every drawn index names a vertex the arrays hold.
      for (int j = 0; j < 3; ++j) ASSERT_LT(tri[j], std::uint32_t(shape.capacity)) << "triangle " << k;
      // Centre is the control point (0.5, 0); the rim corners are one (0, 0) and one (1, 1).
      EXPECT_EQ(tri[0], 0u);
      EXPECT_EQ(uv(shape, tri[0]), std::make_pair(0.5f, 0.0f));
      auto a = uv(shape, tri[1]), b = uv(shape, tri[2]);
      EXPECT_NE(a, b) << "triangle " << k;
      EXPECT_TRUE(a.first == a.second && b.first == b.second);
      // Consecutive corners going round; the last closes back at angle 0.
      float x = shape.positions[3 * tri[2]], y = shape.positions[3 * tri[2] + 1];
      if (k == shape.triangleCount - 1) {
        EXPECT_FLOAT_EQ(x, 1.0f);
        EXPECT_NEAR(y, 0.0f, 1e-7);
      }
    }
  }
}

TEST(CurvedPolygon, FractionalCountPlacesCornersByTheFractionalStep) {
  CurvedPolygon shape;
  shape.build(3.5f);
  ASSERT_EQ(shape.triangleCount, 4);
  for (int i = 0; i < 4; ++i) {
    double angle = i * 2.0 * M_PI / 3.5;
    EXPECT_NEAR(shape.positions[3 * (i + 1)], std::cos(angle), 1e-6) << i;
    EXPECT_NEAR(shape.positions[3 * (i + 1) + 1], std::sin(angle), 1e-6) << i;
  }
  // Triangles (0,1,2) (0,2,3) (0,3,4) (0,4,1): the last, short side closes to vertex 1.
  const std::uint32_t expected[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(shape.indices[i], expected[i]) << i;
}

TEST(CurvedPolygon, OddCountClosesThroughADuplicateFirstCorner) {
  CurvedPolygon shape;
  shape.build(3.0f);
  const std::uint32_t expected[] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(shape.indices[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(shape.positions[12], 1.0f);
  EXPECT_FLOAT_EQ(shape.positions[13], 0.0f);
  EXPECT_EQ(uv(shape, 4), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(uv(shape, 1), std::make_pair(0.0f, 0.0f));
}

TEST(CurvedPolygon, ArraysGrowButNeverShrink) {
  CurvedPolygon shape;
  shape.build(8.0f);
  EXPECT_EQ(shape.capacity, 9);
  shape.build(3.0f);
  EXPECT_EQ(shape.capacity, 9);
  EXPECT_EQ(shape.triangleCount, 3);
  shape.build(11.0f);
  EXPECT_EQ(shape.capacity, 13);
}

TEST(CurvedPolygonNode, MorphsTheCornerCountWithAWobble) {
  CurvedPolygonNode* node = new CurvedPolygonNode(nullptr, 3.0f, 7.0f, 2.0f, 6.0f);
  EXPECT_TRUE(std::isnan(node->lastTime));
  EXPECT_FLOAT_EQ(node->morphRate, 0.25f);
  struct {
    float t, sides;
  } cases[] = {
      {0.0f, 3.0f},                                    // before the morph: no wobble either
      {2.0f, 3.0f},                                    // its start
      {4.0f, std::sin(4.0f) * 0.5f * 0.25f + 5.0f},    // half way: e = 0.5
      {3.0f, std::sin(3.0f) * 0.15625f * 0.25f + 3.0f * 0.84375f + 7.0f * 0.15625f},  // p = 0.25
      {6.0f, std::sin(6.0f) * 0.25f + 7.0f},           // end
      {20.0f, std::sin(20.0f) * 0.25f + 7.0f},         // after it
  };
  for (auto& c : cases) EXPECT_NEAR(node->sidesAt(c.t), c.sides, 1e-5) << c.t;
  node->release();
}

class CurvedPolygonRender : public GlTest {
 protected:
  static void SetUpTestSuite() {
    if (testgl::openContext().empty() && !app().programs) createSharedResources(testgl::width(), testgl::height());
  }
  static void TearDownTestSuite() {
    if (app().programs) destroySharedResources();
  }
};

// With the centre at the middle of the viewport and 100 pixels per unit, a shape of n corners is
// drawn at radius 2: its sides are parabolas with the centre as control point, whose middle lies
// at (corner + next corner) / 4 from the centre, cos(pi / n) at that scale; the black copy
// reaches 0.8 of that. So along the middle of a side: black inside 0.8 r, white from 0.8 r to r,
// background beyond r.
TEST_F(CurvedPolygonRender, ShowsItsConcaveSidesByPixels) {
  for (float n : {3.0f, 8.0f}) {
    SCOPED_TRACE(n);
    const int w = testgl::width(), h = testgl::height();
    glViewport(0, 0, w, h);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-w / 200.0, w / 200.0, -h / 200.0, h / 200.0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ColourRecord white{1.0f, 1.0f, 1.0f, 0.5f, 1.0f};
    // Morph from n to n done by t = 1; at t = 2 pi the wobble sin(t) / 4 is below float resolution.
    CurvedPolygonNode* node = new CurvedPolygonNode(&white, n, n, 0.0f, 1.0f);
    node->prepare();
    glPushMatrix();
    node->render(6.2831855f);
    glPopMatrix();
    EXPECT_EQ(node->shape->triangleCount, int(n));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    auto picture = testgl::readPixels();
    testgl::savePng(picture, n == 3.0f ? "curved_polygon_3" : "curved_polygon_8");
    auto at = [&](double radius, double angle) {
      int x = int(std::lround(w / 2.0 + 100.0 * radius * std::cos(angle)));
      int y = int(std::lround(h / 2.0 - 100.0 * radius * std::sin(angle)));
      return testgl::pixel(picture, x, y);
    };
    const double r = std::cos(M_PI / n);
    for (int side = 0; side < int(n); ++side) {
      double middle = (side + 0.5) * 2.0 * M_PI / n;
      SCOPED_TRACE(side);
      EXPECT_LT(at(0.5 * r, middle).r, 20);
      EXPECT_GT(at(0.9 * r, middle).r, 235);
      EXPECT_NEAR(at(1.15 * r, middle).r, 128, 3);
    }
    EXPECT_LT(at(0.0, 0.0).r, 20);
    // Towards a corner the black copy reaches further than along a side's middle.
    EXPECT_LT(at(1.2 * r, 0.0).r, 20);
    node->release();
  }
}

// The shape is rebuilt whenever the time differs from the last render (the first render always
// rebuilds), and only then.
TEST_F(CurvedPolygonRender, RebuildsOnlyWhenTheTimeChanges) {
  const int w = testgl::width(), h = testgl::height();
  glViewport(0, 0, w, h);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-w / 200.0, w / 200.0, -h / 200.0, h / 200.0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ColourRecord grey{0.9f, 0.9f, 0.9f, 0.5f, 1.0f};
  CurvedPolygonNode* node = new CurvedPolygonNode(&grey, 3.0f, 7.0f, 1.0f, 3.0f);
  node->prepare();
  EXPECT_EQ(node->shape->triangleCount, 3);
  const float t = 2.25f;  // p = 0.625, e = 0.68359375
  const float e = 0.68359375f;
  const float sides = std::sin(t) * e * 0.25f + (1 - e) * 3.0f + e * 7.0f;  // 5.847...
  glPushMatrix();
  node->render(t);
  glPopMatrix();
  EXPECT_EQ(node->lastTime, t);
  EXPECT_EQ(node->shape->triangleCount, int(std::ceil(sides)));
  testgl::savePng(testgl::readPixels(), "curved_polygon_morph");
  // Same time again: no rebuild, even though the morph target changed.
  node->sidesTo = 3.0f;
  glPushMatrix();
  node->render(t);
  glPopMatrix();
  EXPECT_EQ(node->shape->triangleCount, int(std::ceil(sides)));
  glPushMatrix();
  node->render(t + 0.01f);
  glPopMatrix();
  // 3 + sin(2.26) x e / 4 = 3.13...: four corners now.
  EXPECT_EQ(node->shape->triangleCount, 4);
  node->release();
}
