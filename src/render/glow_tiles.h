// The glow's tile search: which tiles of a captured picture its blur passes must cover, the lit
// ones and those within the blur's reach of one. Pure functions on read-back pixels; any thread.
#pragma once
#include <cstdint>

// How many tiles of `tile` pixels cover `pixels` pixels (the last one may be partial).
int tilesCovering(int pixels, int tile);

// Cuts a width x height picture (one 32-bit word per pixel, row after row, as read back) into
// tiles of `tile` pixels, tilesCovering(width) columns by tilesCovering(height) rows, and fills
// two flag arrays of that many tiles, row after row in the picture's order:
//   lit:    the tile holds a pixel other than 0 (transparent black);
//   needed: a lit tile lies within ceil(reachX / tile) columns and ceil(reachY / tile) rows of
//           it (the lit tiles themselves included; the spread is capped at the grid's size).
// reachX and reachY are the blur's reach in pixels along each axis. Returns how many tiles are
// needed: 0 when nothing is lit (both arrays then all 0).
int findGlowTiles(const std::uint32_t* pixels, int width, int height, int tile, float reachX, float reachY,
                  std::uint8_t* lit, std::uint8_t* needed);
