// Dot-matrix text: glyphs against the font table, the layout rule (widths, blanks, centring) and
// a rendered string whose dots sit where its glyph bits are.
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/dot_font.h"
#include "render/dot_text.h"
#include "render/shader_program.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "support/gl_test.h"

namespace {
struct GlyphCase {
  int code;
  std::vector<std::uint8_t> columns;  // as the font table gives them; empty = no dots
  bool blank;                         // outside the table: six columns wide
};

const GlyphCase glyphCases[] = {
    {'-', {0x10, 0x10, 0x10, 0x10}, false},              // first code of the table
    {'1', {0xFF}, false},                                // one column
    {'A', {0x3F, 0x7F, 0xD8, 0xD8, 0x7F, 0x3F}, false},  // six columns, no terminating zero
    {'@', {0x7E, 0x81, 0xB9, 0xBD, 0x85, 0x7E}, false},
    {'I', {0xC3, 0xFF, 0xFF, 0xC3}, false},
    {'L', {0xFF, 0xFF, 0x03, 0x03, 0x03}, false},
    {'J', {}, false},  // empty glyphs of the table
    {'Q', {}, false},
    {'Z', {}, false},
    {'b', {}, false},
    {'m', {}, false},
    {'q', {}, false},
    {'r', {0x0F, 0x10, 0x10, 0x10, 0x10}, false},  // last code of the table
    {'e', {0x0E, 0x15, 0x15, 0x15, 0x09}, false},
    {' ', {}, true},
    {',', {}, true},  // 44, just below the table
    {'s', {}, true},  // 115, just above it
    {0x7F, {}, true},
    {0x80, {}, true},  // bytes >= 128 are blanks, not negative indices
    {0xC3, {}, true},
    {0xFF, {}, true},
};
}  // namespace

TEST(DotFont, GlyphsMatchTheTable) {
  for (const GlyphCase& g : glyphCases) {
    SCOPED_TRACE(g.code);
    const std::uint8_t* columns = nullptr;
    int count = dotfont::glyphColumns(static_cast<unsigned char>(g.code), &columns);
    if (g.blank) {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(dotfont::advance(static_cast<unsigned char>(g.code)), 8);
      EXPECT_FALSE(dotfont::draws(static_cast<unsigned char>(g.code)));
      continue;
    }
    ASSERT_EQ(count, int(g.columns.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(columns[i], g.columns[i]) << "column " << i;
    EXPECT_EQ(dotfont::advance(static_cast<unsigned char>(g.code)), count + 2);
    EXPECT_EQ(dotfont::draws(static_cast<unsigned char>(g.code)), count > 0);
  }
}

TEST(DotFont, EveryTableCodeDrawsExceptTheEmptyOnes) {
  const std::string empty = "JQZbfghijklmpq";
  for (int c = 45; c <= 114; ++c)
    EXPECT_EQ(dotfont::draws(static_cast<unsigned char>(c)), empty.find(char(c)) == std::string::npos) << char(c);
}

TEST(DotFont, LayoutWidths) {
  struct WidthCase {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},
      {"A", 8},
      {"   ", 24},           // blanks: 6 + 2 each
      {"J", 2},             // an empty glyph is only its gap
      {"VEXTAL", 47},       // 6 6 6 6 6 5 columns + 6 gaps
      {"-VEXTAL-", 59},
      {"KR14", 26},         // 6 6 1 5 + 4 gaps
      {"code:", 31},        // c o d e 5 columns each, ":" 1, + 5 gaps
      {"\xC3" "A", 16},     // a high byte is a blank
  };
  for (const WidthCase& c : cases) EXPECT_EQ(dotfont::textWidth(c.text), c.width) << c.text;
  EXPECT_EQ(dotfont::textWidth(nullptr), 0);
}

TEST(DotFont, DotsFollowThePenIncludingAfterBlanks) {
  // " 1": the blank moves the pen 8 columns, so the one column of '1' is column 8, all rows.
  std::vector<std::pair<int, int>> dots;
  dotfont::forEachDot(" 1", [&](int column, int row) { dots.push_back({column, row}); });
  ASSERT_EQ(dots.size(), 8u);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(dots[r], std::make_pair(8, r));
}

TEST(DotTextNode, HalfWidthIsSetAtConstructionAndBySetText) {
  DotTextNode* node = new DotTextNode("A", nullptr, 0.1f, 0.1f, true);
  EXPECT_FLOAT_EQ(node->halfWidth, 0.4f);  // (6 x 0.1 + 2 x 0.1) / 2
  node->setText("  ");
  EXPECT_FLOAT_EQ(node->halfWidth, 0.8f);
  node->setText("");
  EXPECT_FLOAT_EQ(node->halfWidth, 0.0f);
  ASSERT_NE(node->colour, nullptr);
  EXPECT_FLOAT_EQ(node->colour->r, 1.0f);
  EXPECT_FLOAT_EQ(node->colour->a, 1.0f);
  EXPECT_FLOAT_EQ(node->inner, 0.001f);
  EXPECT_FLOAT_EQ(node->outer, 0.15f);
  node->release();
}

class DotTextRender : public GlTest {
 protected:
  static void SetUpTestSuite() {
    if (testgl::openContext().empty() && !app().programs) createSharedResources(testgl::width(), testgl::height());
  }
  static void TearDownTestSuite() {
    if (app().programs) destroySharedResources();
  }
  // Pixel space: (0, 0) bottom left, one unit per pixel.
  void pixelProjection() {
    glViewport(0, 0, testgl::width(), testgl::height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, testgl::width(), 0, testgl::height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Red of the pixel at (x, y) counted from the bottom left.
  static int redAt(const std::vector<std::uint8_t>& picture, int x, int y) {
    return testgl::pixel(picture, x, testgl::height() - 1 - y).r;
  }
};

// "AI" centred on x = 128 with 12-pixel dots: width 8 + 6 = 14 dots = 168 pixels, so the text
// starts at x = 128 - 84 = 44. Each dot is a soft disc of radius 0.387 of its square.
TEST_F(DotTextRender, CentredStringLightsExactlyItsGlyphBits) {
  pixelProjection();
  const int dot = 12, left = 44, bottom = 80;
  DotTextNode* node = new DotTextNode("AI", app().programs[programSlot::disc], float(dot), float(dot), true);
  EXPECT_FLOAT_EQ(node->halfWidth, 84.0f);
  glTranslatef(128.0f, float(bottom), 0.0f);
  node->render(0.0f);
  auto picture = testgl::readPixels();
  testgl::savePng(picture, "dot_text_AI");
  const std::uint8_t columns[] = {0x3F, 0x7F, 0xD8, 0xD8, 0x7F, 0x3F, 0, 0, 0xC3, 0xFF, 0xFF, 0xC3, 0, 0};
  for (int c = 0; c < 14; ++c)
    for (int r = 0; r < 8; ++r) {
      // Two pixels off the dot's centre (the centre itself has a pinhole).
      int x = left + c * dot + dot / 2 + 2, y = bottom + r * dot + dot / 2 + 1;
      bool lit = columns[c] & (1 << r);
      if (lit)
        EXPECT_GT(redAt(picture, x, y), 200) << "column " << c << " row " << r;
      else
        EXPECT_LT(redAt(picture, x, y), 30) << "column " << c << " row " << r;
    }
  // Nothing left of the text or right of it.
  for (int y = 0; y < testgl::height(); y += 4) {
    EXPECT_LT(redAt(picture, left - 2, y), 30);
    EXPECT_LT(redAt(picture, left + 12 * dot + 2, y), 30);
  }
  node->release();
}
