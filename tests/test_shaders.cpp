// The shared GLSL programs compile and link on this driver, and the disc program draws a ring; the
// GL entry points load through the loader they are given.
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "platform/window.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"
#include "render/shader_sources.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "support/gl_test.h"

class ShaderTest : public GlTest {};

namespace {
const char* withheld = "";
void* loaderWithholdingOne(const char* name) {
  return std::strcmp(name, withheld) == 0 ? nullptr : platform::glProcAddress(name);
}
// What the capability check says: "" when everything is there.
std::string capabilityProblem() {
  std::string missing;
  return checkGlCapabilities(&missing) ? "" : missing;
}
}  // namespace

// The first, a middle and the last entry point of the list, each withheld by the loader in turn.
TEST_F(ShaderTest, EntryPointsComeFromTheGivenLoaderAndAMissingOneIsNamed) {
  struct Reload {
    ~Reload() { loadGlExtensions(&platform::glProcAddress); }
  } reload;  // the later tests of this program need the real entry points back, even on failure
  for (const char* name : {"glUniform1fARB", "glBlendEquation", "glIsRenderbufferEXT"}) {
    withheld = name;
    loadGlExtensions(&loaderWithholdingOne);
    EXPECT_EQ(capabilityProblem(), std::string("OpenGL entry point ") + name + " is missing");
  }
  loadGlExtensions(nullptr);
  EXPECT_EQ(capabilityProblem(), "OpenGL entry point glUniform1fARB is missing");
  loadGlExtensions(&platform::glProcAddress);
  EXPECT_EQ(capabilityProblem(), "");
}

TEST_F(ShaderTest, EveryProgramInItsSlotLinks) {
  createSharedResources(testgl::width(), testgl::height());
  for (int slot = 0; slot < 5; ++slot) {
    ShaderProgram* p = app().programs[slot];
    ASSERT_NE(p, nullptr) << "slot " << slot;
    EXPECT_TRUE(p->linked) << "slot " << slot << ": " << programInfoLog(*p);
  }
  auto* glow = static_cast<GlowProgram*>(app().programs[programSlot::glow]);
  for (GLint location : {glow->glowLocation, glow->blendLocation, glow->blurLocation, glow->stageLocation,
                         glow->dirLocation, glow->srcSamplerLocation, glow->tempSamplerLocation})
    EXPECT_GE(location, 0);
  EXPECT_FLOAT_EQ(glow->blur, 200.0f);
  destroySharedResources();
  EXPECT_EQ(app().programs, nullptr);
}

TEST_F(ShaderTest, VertexCompileFailureStopsBeforeLinking) {
  ShaderProgram p;
  createProgram(p, shaders::discRing, "void main(){ this is not glsl }");
  EXPECT_FALSE(p.linked);
  EXPECT_NE(p.handle, 0u);
  deleteProgram(p);
  EXPECT_EQ(p.handle, 0u);
}

TEST_F(ShaderTest, DiscProgramDrawsARingDarkInsideAndOutside) {
  ShaderProgram disc;
  createProgram(disc, shaders::discRing, shaders::sharedVertex);
  ASSERT_TRUE(disc.linked) << programInfoLog(disc);
  // A square filling the whole viewport in a unit 2-D projection, white, blended over black.
  glViewport(0, 0, testgl::width(), testgl::height());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glext::glUseProgramObjectARB(disc.handle);
  setUniform1f(disc, "inner", 0.1f);
  setUniform1f(disc, "outer", 0.2f);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(0, 0);
  glTexCoord2f(1, 0); glVertex2f(1, 0);
  glTexCoord2f(1, 1); glVertex2f(1, 1);
  glTexCoord2f(0, 1); glVertex2f(0, 1);
  glEnd();
  glext::glUseProgramObjectARB(0);
  auto picture = testgl::readPixels();
  testgl::savePng(picture, "disc_ring");
  int w = testgl::width(), h = testgl::height();
  // Centre (squared distance 0) and corners (0.5) dark; squared distance 0.15 lit.
  EXPECT_LT(testgl::pixel(picture, w / 2, h / 2).r, 10);
  EXPECT_LT(testgl::pixel(picture, 2, 2).r, 10);
  EXPECT_LT(testgl::pixel(picture, w - 3, h - 3).r, 10);
  int ringX = int(w * (0.5 + 0.3873));  // sqrt(0.15) of the side right of the centre
  EXPECT_GT(testgl::pixel(picture, ringX, h / 2).r, 245);
  deleteProgram(disc);
}
