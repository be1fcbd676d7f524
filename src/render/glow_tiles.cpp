// The glow's tile search over a read-back picture: the lit tiles, then those within the blur's
// reach. Any thread; no GL.
#include "render/glow_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// Rounds up in whole numbers: 130 pixels in tiles of 64 give (130 + 63) / 64 = 3, and 0 pixels
// give 0. `tile` must be positive.
int tilesCovering(int pixels, int tile) { return (pixels + tile - 1) / tile; }

int findGlowTiles(const std::uint32_t* pixels, int width, int height, int tile, float reachX, float reachY,
                  std::uint8_t* lit, std::uint8_t* needed) {
  const int columns = tilesCovering(width, tile), rows = tilesCovering(height, tile);
  const std::size_t tiles = std::size_t(columns) * std::size_t(rows);
  std::memset(lit, 0, tiles);
  std::memset(needed, 0, tiles);

  int litCount = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
    std::uint8_t* tileRow = lit + std::size_t(y / tile) * std::size_t(columns);
    for (int tx = 0; tx < columns; ++tx) {
      // A tile flagged by an earlier pixel row is not read again, so it is counted once and its
      // remaining rows cost only this test.
      if (tileRow[tx]) continue;
      const int x0 = tx * tile, x1 = std::min(width, x0 + tile);
      std::uint32_t any = 0;
      // The OR of the tile's part of this row is nonzero exactly when one of its pixels is.
      for (int x = x0; x < x1; ++x) any |= row[x];
      if (any) {
        tileRow[tx] = 1;
        ++litCount;
      }
    }
  }
  if (litCount == 0) return 0;

  // The reach is rounded up to whole tiles: 70 pixels over tiles of 64 spread 2 columns.
  const int spreadX = std::min(columns, int(std::ceil(reachX / float(tile))));
  const int spreadY = std::min(rows, int(std::ceil(reachY / float(tile))));
  int neededCount = 0;
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      bool nearLit = false;
      // The break below leaves only the inner loop; the nearLit test here ends the outer one.
      for (int y = std::max(0, ty - spreadY); y <= std::min(rows - 1, ty + spreadY) && !nearLit; ++y)
        for (int x = std::max(0, tx - spreadX); x <= std::min(columns - 1, tx + spreadX); ++x)
          if (lit[y * columns + x]) {
            nearLit = true;
            break;
          }
      needed[ty * columns + tx] = nearLit;
      neededCount += nearLit;
    }
  }
  return neededCount;
}
