// The 6 x 8 dot-matrix font of every text in the show, and its layout rule (glyph columns,
// two-dot gaps, six-column blanks). Pure data and arithmetic: any thread, no GL.
#pragma once
#include <cstdint>

namespace dotfont {
constexpr int firstCode = 45;      // '-'
constexpr int lastCode = 114;      // 'r'
constexpr int maxColumns = 6;      // a glyph never has more columns than this
constexpr int blankColumns = 6;    // advance of a character outside the table
constexpr int gapColumns = 2;      // gap after every character
constexpr int rows = 8;            // bit 0 of a column is the bottom row, bit 7 the top

// True when the byte has a slot in the table (an empty glyph still counts as in the table).
inline bool inTable(unsigned char c) { return c >= firstCode && c <= lastCode; }

// The drawn columns of byte c, left to right, up to the first zero byte and at most six.
// Returns how many (0 for an empty glyph) and points *columns at them; returns -1 for a byte
// outside the table (a blank), leaving *columns null.
int glyphColumns(unsigned char c, const std::uint8_t** columns);

// Columns the pen moves for one character, its gap included.
int advance(unsigned char c);

// Laid-out width of a zero-terminated string in dot widths (null counts as empty).
int textWidth(const char* text);

// True when byte c draws at least one dot.
bool draws(unsigned char c);

// Calls dot(column, row) for every lit dot of the text in layout order: `column` is the pen
// position in dot widths from the text's left edge, `row` 0 (bottom) to 7 (top).
template <typename DotFn>
void forEachDot(const char* text, DotFn&& dot) {
  if (!text) return;
  int pen = 0;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    const std::uint8_t* columns = nullptr;
    int count = glyphColumns(c, &columns);
    if (count < 0) {
      pen += blankColumns;
    } else {
      for (int i = 0; i < count; ++i, ++pen)
        for (int r = 0; r < rows; ++r)
          if (columns[i] & (1u << r)) dot(pen, r);
    }
    pen += gapColumns;
  }
}
}  // namespace dotfont
