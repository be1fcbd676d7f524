// Scene builders: the fixed-seed random draws, the Life seed patterns stamped into a plane, the
// word lists (every greeting drawable in the dot font) and the 3 x 3 matrix product.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/dot_font.h"
#include "render/life_grid.h"
#include "scene/app_context.h"
#include "scene/path_node.h"
#include "scene/rotation_matrix.h"
#include "scenes/builders.h"
#include "scenes/life_patterns.h"
#include "scenes/word_lists.h"

namespace {
// The seed patterns as drawn pictures ('#' live), each with its top row's y and its cell count.
struct PatternPicture {
  // The table entry under test. Its name labels failures, and its own cell count is checked along
  // with the cells it stamps.
  const LifePattern* pattern;
  // Written by hand, separately from the rows, and compared both with the table's count and with
  // the number of '#' below, so a slip in a picture shows up as such and not as a bad stamp.
  int cellCount;
  // Distance from the stamp's row to the top line of the picture. With 1, a stamp at row 20 puts
  // the picture's first line at y = 21; Pattern5C has 0 and starts at y = 20 itself.
  int firstRow;
  // One string per line of cells. The position in the string is the x offset from the stamp's
  // column, so leading dots count: ".##" lights offsets 1 and 2.
  std::vector<const char*> rows;
};

// clang-format off
const PatternPicture pictures[] = {
    {&Pattern5A, 5, 1, {
        "##.",
        "#.#",
        "#..",
    }},
    {&Pattern5B, 5, 1, {
        ".##",
        "#.#",
        "..#",
    }},
    {&Pattern6A, 6, 1, {
        "#.",
        "##",
        "##",
        ".#",
    }},
    {&Pattern3, 3, 1, {
        "#",
        "#",
        "#",
    }},
    {&Pattern5C, 5, 0, {
        ".#.",
        "###",
        "..#",
    }},
    {&Pattern70, 70, 1, {
        ".###.........###.",
        "#.#.##.....##.#.#",
        "#.#.#.......#.#.#",
        ".#.##.##.##.##.#.",
        ".....#.#.#.#.....",
        "...#.#.#.#.#.#...",
        "..##.#.#.#.#.##..",
        "..###..#.#..###..",
        "..##..#...#..##..",
        ".#....##.##....#.",
        ".#.............#.",
    }},
    {&Pattern16, 16, 1, {
        ".##.....",
        ".##.....",
        "........",
        ".#......",
        "#.#.....",
        "#..#..##",
        "....#.##",
        "..##....",
    }},
    {&Pattern64, 64, 1, {
        "....##......##....",
        "...#.#......#.#...",
        "...#..........#...",
        "##.#..........#.##",
        "##.#.#..##..#.#.##",
        "...#.#.#..#.#.#...",
        "...#.#.#..#.#.#...",
        "##.#.#..##..#.#.##",
        "##.#..........#.##",
        "...#..........#...",
        "...#.#......#.#...",
        "....##......##....",
    }},
    {&Pattern40, 40, 1, {
        "..##...##..",
        ".#..#.#..#.",
        ".#.##.##.#.",
        "##.......##",
        "..#.#.#.#..",
        "##.......##",
        ".#.##.##.#.",
        ".#..#.#..#.",
        "..##...##..",
    }},
    {&Pattern42, 42, 1, {
        ".......#......",
        "......#.#.....",
        ".......#......",
        "..............",
        ".....#####....",
        "....#.....#.##",
        "...#.##...#.##",
        "...#.#..#.#...",
        "##.#...##.#...",
        "##.#.....#....",
        "....#####.....",
        "..............",
        "......#.......",
        ".....#.#......",
        "......#.......",
    }},
    {&Pattern144, 144, 1, {
        "..........###...###..........",
        ".............................",
        "........#....#.#....#........",
        "........#....#.#....#........",
        "........#....#.#....#........",
        "..........###...###..........",
        ".............................",
        "........###.......###........",
        "..###..#....#...#....#..###..",
        ".......#....#...#....#.......",
        "#....#.#....#...#....#.#....#",
        "#....#.................#....#",
        "#....#..###.......###..#....#",
        "..###...................###..",
        ".............................",
        "..###...................###..",
        "#....#..###.......###..#....#",
        "#....#.................#....#",
        "#....#.#....#...#....#.#....#",
        ".......#....#...#....#.......",
        "..###..#....#...#....#..###..",
        "........###.......###........",
        ".............................",
        "..........###...###..........",
        "........#....#.#....#........",
        "........#....#.#....#........",
        "........#....#.#....#........",
        ".............................",
        "..........###...###..........",
    }},
    {&Pattern56, 56, 1, {
        "...........#......",
        ".........##.#.....",
        ".......##.........",
        "..........##......",
        ".......###........",
        "..................",
        "###...............",
        "...##..###.##.....",
        "..........#######.",
        ".#######..........",
        ".....##.###..##...",
        "...............###",
        "..................",
        "........###.......",
        "......##..........",
        ".........##.......",
        ".....#.##.........",
        "......#...........",
    }},
    {&Pattern28, 28, 1, {
        "....#......",
        "..###......",
        ".#.........",
        ".#..###....",
        "##.#...#...",
        "...#...#...",
        "...#...#.##",
        "....###..#.",
        ".........#.",
        "......###..",
        "......#....",
    }},
    {&Pattern86, 86, 1, {
        "....##......##....",
        "...#..#....#..#...",
        "...#.#......#.#...",
        ".##..###..###..##.",
        "#......#..#......#",
        "#.##..........##.#",
        ".#.#..........#.#.",
        "...##...##...##...",
        ".......#.#........",
        ".......##.........",
        "...##........##...",
        ".#.#..........#.#.",
        "#.##..........##.#",
        "#......#..#......#",
        ".##..###..###..##.",
        "...#.#......#.#...",
        "...#..#....#..#...",
        "....##......##....",
    }},
    {&Pattern6B, 6, 1, {
        "..#.",
        "#.#.",
        ".#.#",
        ".#..",
    }},
    {&Pattern12, 12, 1, {
        "..#....#..",
        "##.####.##",
        "..#....#..",
    }},
    {&Pattern76, 76, 1, {
        "......#...###.....###...#......",
        "...##.#####.##...##.#####.##...",
        ".#.##.#.....#.#.#.#.....#.##.#.",
        "#...#.#...#####.#####...#.#...#",
        "....###.....##...##.....###....",
        ".#..#.###.............###.#..#.",
        "...#.......................#...",
    }},
    {&Pattern140, 140, 1, {
        ".............#..##......#..###",
        ".....#...####.######....#..###",
        ".#####....#....#....###.......",
        "#......##.#......##.###..#.###",
        ".#####.###........####...#.###",
        ".....#..#..............#......",
        "........##..........##.##.....",
        "........##..........##.##.....",
        ".....#..#..............#......",
        ".#####.###........####...#.###",
        "#......##.#......##.###..#.###",
        ".#####....#....#....###.......",
        ".....#...####.######....#..###",
        ".............#..##......#..###",
    }},
    {&Pattern147, 147, 1, {
        ".##..........................................................",
        "#..#...#...#...#...#...#...#...#...#...#...#...#...#...#...#.",
        "....#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#",
        "#..#...#...#...#...#...#...#...#...#...#...#...#...#...#...#.",
        ".###.........................................................",
        "..##.........................................................",
        "..##.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "...#.........................................................",
        "..##.........................................................",
        "..##.........................................................",
        ".###.........................................................",
        "#..#...#...#...#...#...#...#...#...#...#...#...#...#...#...#.",
        "....#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#",
        "#..#...#...#...#...#...#...#...#...#...#...#...#...#...#...#.",
        ".##..........................................................",
    }},
};
// clang-format on

using CellSet = std::set<std::pair<int, int>>;

// Turns a plane stored row after row into a set of (x, y) pairs, so that tests can compare whole
// planes whatever order the cells were written in. `columns` must be the width the plane was
// stamped with, or the cells come out in the wrong places.
CellSet litCells(const std::vector<std::uint8_t>& plane, int columns) {
  CellSet lit;
  for (std::size_t i = 0; i < plane.size(); ++i) {
    // The set only tells zero from non-zero, so a stamp that added to a cell instead of setting it
    // would go unnoticed without this check.
    EXPECT_LE(plane[i], 1) << "a stamp writes only 1";
    // Remainder gives x, quotient gives y: in a plane 128 wide, index 129 is the cell (1, 1).
    if (plane[i]) lit.insert({int(i % std::size_t(columns)), int(i / std::size_t(columns))});
  }
  return lit;
}
}  // namespace

// The reference MT19937 outputs for seed 5489 (the first four are the ones the show's first
// draws are known by; the 10000th is the value the C++ standard fixes for mt19937).
TEST(RandomUnit, FirstDrawsAfterSeed5489AreTheReferenceOutputsScaled) {
  // The generator is shared by the whole program, so each test of the draws starts it afresh;
  // otherwise the results would depend on which tests ran before.
  resetAppRandom();
  const double reference[] = {3499211612.0, 581869302.0, 3890346734.0, 3586334585.0};
  const float rounded[] = {0.8147237f, 0.1354770f, 0.9057919f, 0.8350086f};
  for (int i = 0; i < 4; ++i) {
    float draw = RandomUnit();
    // Exact equality is fair here: dividing a 32-bit integer by 2^32 loses nothing in double, so
    // the conversion to float is the one rounding step. A draw scaled by another divisor or cut to
    // fewer bits would differ.
    EXPECT_EQ(draw, float(reference[i] / 4294967296.0)) << "draw " << i;
    EXPECT_NEAR(draw, rounded[i], 1e-7) << "draw " << i;
  }
  // Four draws have been used up by now; the next check counts its 10000 from the very first one.
  resetAppRandom();
  float last = 0.0f;
  // mt19937 keeps 624 words of state, so a draw this far on depends on state that has been renewed
  // many times, which the first four draws cannot show.
  for (int i = 0; i < 10000; ++i) last = RandomUnit();
  EXPECT_EQ(last, float(4123659995.0 / 4294967296.0));
  // Leaves the generator at its start for whatever runs next.
  resetAppRandom();
}

TEST(RandomUnit, StaysInsideTheUnitInterval) {
  resetAppRandom();
  for (int i = 0; i < 5000; ++i) {
    float draw = RandomUnit();
    ASSERT_GE(draw, 0.0f);
    // The upper end is included because of float rounding: outputs from 4294967168 up lie within
    // 2^-25 of one and become exactly 1.0f. Code that turns a draw into an index has to allow for
    // that.
    ASSERT_LE(draw, 1.0f);
  }
  resetAppRandom();
}

TEST(LifePatterns, EachStampsTheCellsOfItsPicture) {
  // Ties the pictures to the table: the loop below walks the pictures, so a pattern added to the
  // table without one would otherwise go untested.
  ASSERT_EQ(sizeof(pictures) / sizeof(pictures[0]), std::size_t(lifePatternCount));
  // Chosen so that nothing wraps. The widest picture has 61 columns and the tallest 29 rows, which
  // reach x = 100 and y = 49 at most, so the expected cells need no remainder.
  const int columns = 128, rows = 64, column = 40, row = 20;
  for (const PatternPicture& picture : pictures) {
    // Every picture goes through the same lines, so the name is needed to tell which one failed.
    SCOPED_TRACE(picture.pattern->name);
    EXPECT_EQ(picture.pattern->cellCount, picture.cellCount);
    CellSet expected;
    // Builds the expected cells from the text alone, without using the pattern's own data, so the
    // two descriptions really check each other.
    for (std::size_t j = 0; j < picture.rows.size(); ++j)
      for (std::size_t x = 0; picture.rows[j][x]; ++x)
        if (picture.rows[j][x] == '#') expected.insert({column + int(x), row + picture.firstRow + int(j)});
    // Stops the test if the picture disagrees with its own count, since comparing a stamp with a
    // faulty picture would mean nothing.
    ASSERT_EQ(int(expected.size()), picture.cellCount);
    // A fresh plane for each picture, as a stamp does not clear what was there.
    std::vector<std::uint8_t> plane(columns * rows, 0);
    StampPattern(plane.data(), columns, rows, column, row, *picture.pattern);
    // Compares the whole plane, so a stray cell far from the pattern fails just like a missing
    // one.
    EXPECT_EQ(litCells(plane, columns), expected);
  }
}

TEST(LifePatterns, AreListedInTableOrderWithTheirNames) {
  // The order matters as much as the names. A pattern added to the table needs its name here at
  // the same index, because the loop runs to lifePatternCount.
  const char* names[] = {"Pattern5A", "Pattern5B", "Pattern6A", "Pattern3",  "Pattern5C", "Pattern70", "Pattern16",
                         "Pattern64", "Pattern40", "Pattern42", "Pattern144", "Pattern56", "Pattern28", "Pattern86",
                         "Pattern6B", "Pattern12", "Pattern76", "Pattern140", "Pattern147"};
  for (int i = 0; i < lifePatternCount; ++i) EXPECT_STREQ(lifePatterns[i]->name, names[i]);
}

TEST(StampPattern, WrapsAroundBothEdges) {
  const int columns = 128, rows = 64;
  std::vector<std::uint8_t> plane(columns * rows, 0);
  // The plain case first: at the origin no cell wraps, and row 0 stays empty because this pattern
  // starts one row down.
  StampPattern(plane.data(), columns, rows, 0, 0, Pattern5A);
  EXPECT_EQ(litCells(plane, columns), (CellSet{{0, 1}, {1, 1}, {0, 2}, {2, 2}, {0, 3}}));

  // Stamps add to what is there, so the cells of the previous case must go first.
  std::fill(plane.begin(), plane.end(), 0);
  // The x offsets 0, 1 and 2 land on 127, 128 and 129, which wrap to 127, 0 and 1 in the same row,
  // not the next one.
  StampPattern(plane.data(), columns, rows, 127, 0, Pattern5A);
  EXPECT_EQ(litCells(plane, columns), (CellSet{{127, 1}, {0, 1}, {127, 2}, {1, 2}, {127, 3}}));

  // Rows wrap too, and so do offsets below zero.
  std::fill(plane.begin(), plane.end(), 0);
  // Column -1 becomes 127. The three cells at y offsets 1 to 3 fall on 63, 64 and 65, that is 63,
  // 0 and 1.
  StampPattern(plane.data(), columns, rows, -1, 62, Pattern3);
  EXPECT_EQ(litCells(plane, columns), (CellSet{{127, 63}, {127, 0}, {127, 1}}));
}

TEST(StampPattern, OverlappingStampsLeaveEachLiveCellAtOne) {
  const int columns = 32, rows = 16;
  std::vector<std::uint8_t> plane(columns * rows, 0);
  StampPattern(plane.data(), columns, rows, 4, 4, Pattern5A);
  // The same five cells again: toggling them would leave the plane empty, and adding would make
  // them 2, which litCells() reports.
  StampPattern(plane.data(), columns, rows, 4, 4, Pattern5A);
  // This one shares the area of the first stamp but none of its live cells. It has dots at (5, 5)
  // and (6, 6), which are already lit, so a stamp that also wrote its dead cells would erase them.
  StampPattern(plane.data(), columns, rows, 5, 4, Pattern5B);
  // 5A at (4, 4): (4,5) (5,5) (4,6) (6,6) (4,7); 5B at (5, 4): (6,5) (7,5) (5,6) (7,6) (7,7).
  EXPECT_EQ(litCells(plane, columns),
            (CellSet{{4, 5}, {5, 5}, {4, 6}, {6, 6}, {4, 7}, {6, 5}, {7, 5}, {5, 6}, {7, 6}, {7, 7}}));
}

TEST(StampPattern, WritesIntoTheGridsCurrentGeneration) {
  LifeGridNode* grid = new LifeGridNode(128, 64, 300.0f, 150.0f, 3, nullptr, nullptr, 0.25f);
  // Moves the grid off plane 0. On a new grid, a stamp that wrote to plane 0 regardless of the
  // generation could pass unnoticed.
  grid->advanceTo(3);  // an empty field, several generations on
  const int current = grid->currentPlane();
  // Guards that premise: if the current plane were 0 after all, the test would prove nothing.
  ASSERT_NE(current, 0);
  // This form takes the plane and its size from the grid. The position is the one used at the
  // right edge in WrapsAroundBothEdges, with the same 128 x 64 field, so the same five cells are
  // expected.
  StampPattern(grid, 127, 0, Pattern5A);
  const CellSet expected{{127, 1}, {0, 1}, {127, 2}, {1, 2}, {127, 3}};
  // Looks through all planes, not just the current one, so that a cell written into another
  // generation is caught as well.
  for (int plane = 0; plane < grid->layerCount; ++plane)
    for (int y = 0; y < grid->rows; ++y)
      for (int x = 0; x < grid->columns; ++x) {
        bool set = plane == current && expected.count({x, y});
        ASSERT_EQ(int(grid->cellAt(plane, x, y)), set ? 1 : 0) << plane << ": " << x << "," << y;
      }
  // Nodes are given up through release(), not delete.
  grid->release();
}

TEST(AddKeyframe, AppendsOneCopiedKeyPerCall) {
  PathNode* path = new PathNode(false);
  float position[3] = {-28.125f, -84.375f, 3.0f};
  AddKeyframe(path, position, 0.0f);
  // The array is reused on purpose: the first key must still read -28.125 afterwards, while the
  // third key, added from the same array, gets 7.
  position[0] = 7.0f;  // the key holds its own copy
  EXPECT_EQ(path->keyCount, 1);
  EXPECT_FLOAT_EQ(path->keys[0].x, -28.125f);
  const float second[3] = {-28.125f, -75.0f, -120.0f};
  AddKeyframe(path, second, 7.111111f);
  AddKeyframe(path, position, 24.888889f);
  ASSERT_EQ(path->keyCount, 3);
  EXPECT_FLOAT_EQ(path->keys[1].y, -75.0f);
  EXPECT_FLOAT_EQ(path->keys[1].z, -120.0f);
  EXPECT_FLOAT_EQ(path->keys[1].time, 7.111111f);
  EXPECT_FLOAT_EQ(path->keys[2].x, 7.0f);
  EXPECT_FLOAT_EQ(path->keys[2].time, 24.888889f);
  // The path passes through a key at its time.
  float at[3];
  // Asks at the middle key, which has a neighbour on either side, so a curve that only passes near
  // its keys would miss -75 here.
  path->positionAt(7.111111f, at);
  EXPECT_FLOAT_EQ(at[1], -75.0f);
  path->release();
}

TEST(WordLists, GreetingsAreSixteenDrawableNamesPaddedTo33) {
  std::set<std::string> seen;
  for (int i = 0; i < greetingNameCount; ++i) {
    const char* name = greetingList[i];
    SCOPED_TRACE(name);
    std::size_t length = std::strlen(name);
    EXPECT_GE(length, 3u);
    EXPECT_LE(length, 12u);
    // insert() reports false in `second` when the name is already in the set.
    EXPECT_TRUE(seen.insert(name).second) << "named twice";
    EXPECT_NE(name[0], ' ');
    EXPECT_NE(name[length - 1], ' ');
    for (const char* p = name; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      // Spaces and full stops are allowed inside a name and skip the letter checks, including the
      // question to the font.
      if (c == ' ' || c == '.') continue;
      EXPECT_TRUE(c >= 'A' && c <= 'Z') << "not a capital: " << *p;
      // The loop ends before the terminating zero, which matters here: strchr() would find a zero
      // in any string.
      EXPECT_EQ(std::strchr("JQZ", c), nullptr) << "the font table leaves " << *p << " empty";
      // Asks the font itself, so a letter that loses its dots there fails even though the fixed
      // list above does not name it.
      EXPECT_TRUE(dotfont::draws(c)) << "the font leaves " << *p << " empty";
    }
  }
  // The unused entries must be empty strings and not null pointers; EXPECT_STREQ tells the two
  // apart.
  for (int i = greetingNameCount; i < greetingListLength; ++i) EXPECT_STREQ(greetingList[i], "") << i;
}

TEST(WordLists, ClosingWordsInOrder) {
  // The blank entries are part of the order: the words have to sit at indices 2 to 5. The list
  // needs one entry for each of closingWordCount.
  const char* expected[] = {"", "", "THANKS", "FOR", "WATCHING", "-VEXTAL-", "", "", "", "", "", "", ""};
  for (int i = 0; i < closingWordCount; ++i) EXPECT_STREQ(closingWordList[i], expected[i]) << i;
}

TEST(MulMat3Vec3, MultipliesRowByRow) {
  // Not symmetric, so rows and columns cannot be confused: row by row the product with v is 5, 11,
  // 19, while column by column it would be 11, 13, 17.
  const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const float v[3] = {1, -1, 2};
  float out[3];
  // The order is result, vector, matrix, and the result pointer comes back as the return value.
  EXPECT_EQ(MulMat3Vec3(out, v, m), out);
  EXPECT_FLOAT_EQ(out[0], 1 - 2 + 6);
  EXPECT_FLOAT_EQ(out[1], 4 - 5 + 12);
  EXPECT_FLOAT_EQ(out[2], 7 - 8 + 20);
  // In place: a quarter turn about z stored row by row.
  float w[3] = {1, 0, 0};
  const float turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  // Input and output are the same array. The first row gives 0 for w[0], yet the second row still
  // needs the old 1 there; a product that wrote its results straight away would end with w[1] = 0.
  MulMat3Vec3(w, w, turn);
  EXPECT_FLOAT_EQ(w[0], 0);
  EXPECT_FLOAT_EQ(w[1], 1);
  EXPECT_FLOAT_EQ(w[2], 0);
  // The same through a Matrix3 record.
  Matrix3 record;
  // Takes the nine values in the same row order as the plain array, so both forms must agree.
  setMatrix(record, 1, 2, 3, 4, 5, 6, 7, 8, 10);
  float viaRecord[3];
  MulMat3Vec3(viaRecord, v, record);
  // The first and last results draw on the first and last rows of the record, so a record read
  // column by column would show in both.
  EXPECT_FLOAT_EQ(viaRecord[0], out[0]);
  EXPECT_FLOAT_EQ(viaRecord[2], out[2]);
}
