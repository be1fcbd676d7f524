// The GL test fixture over the platform window.
#include "support/gl_test.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/window.h"
#include "render/gl_extensions.h"
#include "shell/png_file.h"

namespace testgl {
namespace {
// Keeps one hidden GL window for the whole process, sets up frames in it and reads them back as
// RGB rows. openContext must succeed first: it fills w and h, which the viewport, the read-back
// and the pixel offsets all share. beginFrame and endFrame belong in pairs, since one pushes a
// projection and a modelview matrix and the other pops them.
std::string openError = "not opened";
bool opened = false;
int w = 0, h = 0;
}  // namespace

std::string openContext(int width, int height) {
  if (opened) return "";
  platform::useOffscreenVideoWhenNoDisplay();
  platform::WindowConfig config;
  config.width = width;
  config.height = height;
  config.hidden = true;
  config.title = "vextal-test";
  platform::WindowInfo info;
  std::string error;
  if (!platform::openWindow(config, &info, &error)) return openError = "cannot open a GL window: " + error;
  loadGlExtensions(&platform::glProcAddress);
  std::string missing;
  if (!checkGlCapabilities(&missing)) return openError = missing;
  // Later code uses the client size the window reports, not the size asked for.
  w = info.clientWidth;
  h = info.clientHeight;
  opened = true;
  openError.clear();
  return "";
}

int width() { return w; }
int height() { return h; }

void beginFrame(float r, float g, float b) {
  glViewport(0, 0, w, h);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45.0, double(w) / double(h), 0.01, 14000.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -10.0f);
}

void endFrame() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

std::vector<std::uint8_t> readPixels() {
  std::vector<std::uint8_t> up(std::size_t(w) * h * 3), down(std::size_t(w) * h * 3);
  glReadBuffer(GL_BACK);
  // Rows must be tightly packed to fit the buffer: the default alignment of 4 would pad a
  // 250-pixel row from 750 to 752 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, up.data());
  std::size_t row = std::size_t(w) * 3;
  // GL returns the bottom row first, so with h = 256 row 0 is copied from row 255.
  for (int y = 0; y < h; ++y)
    std::copy(up.begin() + std::ptrdiff_t((h - 1 - y) * row), up.begin() + std::ptrdiff_t((h - y) * row),
              down.begin() + std::ptrdiff_t(y * row));
  return down;
}

Rgb pixel(const std::vector<std::uint8_t>& picture, int x, int y) {
  // x and y must lie inside the picture; with w = 256, pixel (2, 1) starts at byte (256 + 2) * 3 =
  // 774.
  std::size_t i = (std::size_t(y) * w + x) * 3;
  return {picture[i], picture[i + 1], picture[i + 2]};
}

std::string savePng(const std::vector<std::uint8_t>& picture, const std::string& name) {
  std::string path = name + ".png";
  writePng(path, w, h, picture.data(), nullptr);
  return path;
}
}  // namespace testgl

// The result can be dropped here because SetUp calls openContext again, which retries after a
// failure and reports the error in each test.
void GlTest::SetUpTestSuite() { testgl::openContext(); }

void GlTest::SetUp() {
  std::string error = testgl::openContext();
  ASSERT_EQ(error, "") << "no GL context for this test";
}
