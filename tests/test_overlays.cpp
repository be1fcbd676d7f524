// 2-D projection and square, the backdrop, the fade window and the checker texture: alpha
// values from the fade formulas, known checker texels, and pixels of rendered frames.
#include <GL/gl.h>

#include "render/backdrop_node.h"
#include "render/fade_node.h"
#include "render/overlay.h"
#include "render/shared_resources.h"
#include "render/texture.h"
#include "scene/app_context.h"
#include "support/gl_test.h"
#include "support/time_probe.h"

// Window 10 to 20 with 2-second edges: white falling from 1 to 0 over 10..12, black rising
// from 0 to 1 over 18..20, nothing between, nothing at all at the ends.
TEST(FadeNodeTest, FlashAndFadeAlphaAtStartMiddleAndEnd) {
  struct Case {
    float t;
    bool drawn;
    float grey, alpha;
  } cases[] = {
      {10.0f, false, 0, 0}, {10.5f, true, 1, 0.75f}, {11.0f, true, 1, 0.5f}, {11.9f, true, 1, 0.05f},
      {15.0f, false, 0, 0}, {18.5f, true, 0, 0.25f}, {19.0f, true, 0, 0.5f},  {19.5f, true, 0, 0.75f},
      {20.0f, false, 0, 0},
  };
  FadeNode fade(10.0f, 20.0f, 2.0f);
  for (const Case& c : cases) {
    float grey = -1, alpha = -1;
    ASSERT_EQ(fade.overlayAt(c.t, &grey, &alpha), c.drawn) << "t " << c.t;
    if (!c.drawn) continue;
    EXPECT_EQ(grey, c.grey) << "t " << c.t;
    EXPECT_NEAR(alpha, c.alpha, 1e-5) << "t " << c.t;
  }
}

TEST(FadeNodeTest, TheFlashWinsWhereBothEdgesOverlap) {
  FadeNode fade(10.0f, 20.0f, 6.0f);
  float grey = -1, alpha = -1;
  ASSERT_TRUE(fade.overlayAt(15.0f, &grey, &alpha));
  EXPECT_EQ(grey, 1.0f);
  EXPECT_NEAR(alpha, 1.0f / 6.0f, 1e-6);
}

TEST(CheckerTextureTest, KnownTexels) {
  CheckerTexture texture(64, 64);
  texture.generate();
  ASSERT_NE(texture.pixels, nullptr);
  struct Texel {
    int x, y, grey;
  } texels[] = {{0, 0, 0}, {8, 0, 255}, {8, 8, 0}, {63, 63, 0}, {7, 56, 255}, {15, 7, 255}, {16, 0, 0}, {0, 63, 255}};
  for (const Texel& t : texels) {
    const std::uint8_t* p = texture.pixels + (t.x + t.y * 64) * 4;
    EXPECT_EQ(p[0], t.grey) << t.x << "," << t.y;
    EXPECT_EQ(p[1], t.grey) << t.x << "," << t.y;
    EXPECT_EQ(p[2], t.grey) << t.x << "," << t.y;
  }
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(texture.pixels[i * 4 + 3], 255) << "alpha of pixel " << i;
}

class OverlayGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    glViewport(0, 0, testgl::width(), testgl::height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  int at(const std::vector<std::uint8_t>& picture, int x, int y) { return testgl::pixel(picture, x, y).r; }
};

// The shared set-up puts the uploaded checker board in patterns slot 0, with a mipmap chain
// whose level 1 (32 x 32) has 4-pixel squares.
TEST_F(OverlayGlTest, SharedCheckerTextureIsUploadedWithMipmaps) {
  createSharedResources(testgl::width(), testgl::height());
  ASSERT_NE(app().patterns, nullptr);
  Texture* texture = app().patterns[0];
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->glName, 0u);
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  GLint w0 = 0, w1 = 0, wrap = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w0);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(w0, 64);
  EXPECT_EQ(w1, 32);
  EXPECT_EQ(wrap, GL_REPEAT);
  std::vector<std::uint8_t> level0(64 * 64 * 4), level1(32 * 32 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
  EXPECT_EQ(level0[(8 + 0 * 64) * 4], 255);
  EXPECT_EQ(level0[(8 + 8 * 64) * 4], 0);
  EXPECT_EQ(level1[(0 + 0 * 32) * 4], 0);
  EXPECT_EQ(level1[(4 + 0 * 32) * 4], 255);
  EXPECT_EQ(level1[(4 + 4 * 32) * 4], 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  destroySharedResources();
  EXPECT_EQ(app().patterns, nullptr);
}

// drawSquare(1) inside pushOrtho2D(1, 1) covers the viewport; drawSquare(0.5) its lower left.
TEST_F(OverlayGlTest, UnitSquareCoversTheViewport) {
  clear(0);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  pushOrtho2D(1, 1);
  glColor4f(1, 1, 1, 1);
  drawSquare(0.5f);
  popOrtho2D();
  auto picture = testgl::readPixels();
  int w = testgl::width(), h = testgl::height();
  EXPECT_GT(at(picture, 2, h - 3), 250) << "bottom left";
  EXPECT_LT(at(picture, w - 3, 2), 5) << "top right";
  EXPECT_LT(at(picture, w - 3, h - 3), 5) << "bottom right";
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// Over a grey picture the fade quad whitens at the start and darkens at the end; between, and
// outside the window, the picture is left alone. Children see window-relative time.
TEST_F(OverlayGlTest, FadeNodeFlashesAndFadesTheFrame) {
  FadeNode* fade = new FadeNode(10.0f, 14.0f, 1.0f);
  TimeProbe* probe = new TimeProbe;
  fade->addChild(probe);
  struct Case {
    float t;
    int expected;  // grey level after blending over 128
    int childCalls;
  } cases[] = {
      {10.5f, 128 + 127 / 2, 1}, {12.0f, 128, 2}, {13.5f, 64, 3}, {14.0f, 128, 3}, {9.0f, 128, 3},
  };
  for (const Case& c : cases) {
    clear(128.0f / 255.0f);
    glEnable(GL_DEPTH_TEST);
    fade->render(c.t);
    auto picture = testgl::readPixels();
    EXPECT_NEAR(at(picture, testgl::width() / 2, testgl::height() / 2), c.expected, 3) << "t " << c.t;
    EXPECT_EQ(probe->calls(), c.childCalls) << "t " << c.t;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "t " << c.t;
  }
  EXPECT_FLOAT_EQ(probe->lastTime(), 3.5f);
  fade->release();
}

// Two bands split at half height with gradients: bottom edge lowerColour, lower band top
// lowerTopColour, upper band from upperColour to upperTopColour; the depth test comes back.
TEST_F(OverlayGlTest, BackdropDrawsTwoGradientBands) {
  ColourRecord black{0, 0, 0, 1, 1}, white{1, 1, 1, 1, 1}, red{1, 0, 0, 1, 1}, blue{0, 0, 1, 1, 1};
  BackdropNode* backdrop = new BackdropNode(&black);
  backdrop->lowerTopColour = &white;
  backdrop->upperColour = &red;
  backdrop->upperTopColour = &blue;
  backdrop->split = 0.5f;
  backdrop->gradient = true;
  clear(0.5f);
  glEnable(GL_DEPTH_TEST);
  backdrop->render(0.0f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  auto picture = testgl::readPixels();
  testgl::savePng(picture, "backdrop_bands");
  int w = testgl::width(), h = testgl::height();
  auto p = [&](int y) { return testgl::pixel(picture, w / 2, y); };
  EXPECT_LT(p(h - 1).r, 10);                   // bottom: black
  EXPECT_NEAR(p(h - 1 - h / 4).g, 128, 6);     // quarter height: halfway to white
  EXPECT_GT(p(h / 2 + 2).g, 245);              // just below the split: white
  EXPECT_GT(p(h / 2 - 2).r, 245);              // just above: red
  EXPECT_LT(p(h / 2 - 2).b, 10);
  EXPECT_GT(p(0).b, 245);                      // top: blue
  EXPECT_LT(p(0).r, 10);
  backdrop->release();
}
