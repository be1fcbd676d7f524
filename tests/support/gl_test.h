// GL test fixture: one hidden window with the show's GL context per test program (under Xvfb,
// or SDL's offscreen driver with no display), extensions loaded, shared resources made on demand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testgl {
// Opens the context once (later calls reuse it; the size of the first call wins).
// Returns "" or why it failed.
std::string openContext(int width = 256, int height = 256);
int width();
int height();
// Frame set-up as the show does it: blend + depth on, clear to `rgb`, the show's projection
// (45 degrees, near 0.01, far 14000) and camera translation (0, 0, -10).
void beginFrame(float r = 0.0f, float g = 0.0f, float b = 0.0f);
// Pops the matrices of beginFrame.
void endFrame();
// RGB rows of the back buffer, top first.
std::vector<std::uint8_t> readPixels();
// Pixel (x, y) from the top-left corner of a readPixels() picture.
struct Rgb { int r, g, b; };
Rgb pixel(const std::vector<std::uint8_t>& picture, int x, int y);
// Writes the picture as PNG beside the test binary (for looking at it); returns the path.
std::string savePng(const std::vector<std::uint8_t>& picture, const std::string& name);
}  // namespace testgl

// Base class for tests that draw: opens the context in SetUpTestSuite, fails loudly if it cannot.
class GlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
};
