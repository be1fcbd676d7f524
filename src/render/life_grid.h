// LifeGridNode: a toroidal Game-of-Life field that advances one generation per `period` of
// show time and draws its cells as disc-shader rings, animating births, deaths and moves.
// Main thread, GL context current while rendering. Square cells assumed (sides use cellHeight).
#pragma once
#include <cstdint>

#include "scene/node.h"

struct ColourRecord;
struct ShaderProgram;

// One square of a cell's picture: lower-left corner in grid units (cell (0, 0) starts at the
// origin) and its side.
struct LifeSquare {
  float x, y, side;
};

// GL state: sets the blend function (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and leaves it so, but
// does not switch blending on: the rings blend only where it is on already (as the frame set-up
// leaves it). The cells are drawn with the depth test off, and it is on afterwards whatever it
// was before. Left behind after a draw: no program in use, no array or element buffer bound, the
// current colour the grid's colour (when it has one), the current normal (0, 0, 1).
class LifeGridNode : public Node {
 public:
  // Allocates and zeroes 2 x layerCount planes of columns x rows bytes (generation planes, then
  // move-mark planes). `colour` and `program` are not owned and may be null.
  LifeGridNode(int columns, int rows, float width, float height, int layerCount, const ColourRecord* colour,
               ShaderProgram* program, float period);
  ~LifeGridNode() override;

  // Advances to generation floor(t / period) and draws its transition to the next one.
  // Draws nothing for t <= -period (or a period that is not positive). Draws no children.
  void render(float t) override;
  const char* className() const override { return "LifeGridNode"; }
  std::string describe() const override;

  // Cell byte of a generation plane, both coordinates wrapped: 0 dead, 1 survived, 2 born.
  std::uint8_t cellAt(int plane, int x, int y) const;
  void setCell(int plane, int x, int y, std::uint8_t value);
  // Start of a generation plane's columns x rows bytes (cell (x, y) is byte y * columns + x).
  std::uint8_t* planeCells(int plane) { return cells + plane * columns * rows; }
  // Mark byte (dx + 4 * dy of the dying cell that claimed this newborn, 0 when free) in the
  // mark plane belonging to generation plane `plane`, wrapped.
  std::int8_t markAt(int plane, int x, int y) const;
  // Plane holding the newest computed generation.
  int currentPlane() const { return generation % layerCount; }
  // Plane that holds (or will hold) generation g.
  int planeOf(int g) const { return g % layerCount; }

  // One step of the rule from plane `fromPlane` into plane `toPlane` (honours keepOnTwo). Touches
  // neither `generation` nor the marks; for owners that run the automaton themselves.
  void computeGeneration(int fromPlane, int toPlane);
  // Makes generations g and g + 1 available in their planes: computes forward as far as needed,
  // and when g is older than the planes still hold, replays from the start pattern (the planes
  // as they were at the first advance). Returns false for g < 0.
  bool advanceTo(int g);
  // Claim search for the transition g -> g + 1 over the whole grid, rows from 0, columns from 0:
  // each dying cell claims the first free newborn neighbour it can slide into. advanceTo(g) first.
  void claimMoves(int g);
  // The squares that draw cell (x, y) in the transition g -> g + 1 at phase (0..1 within the
  // period), after claimMoves(g). Returns how many were written to `out` (0 to 4: a move off a
  // corner of the torus is drawn at the cell, shifted in x, shifted in y and shifted in both).
  int cellSquares(int g, int x, int y, float phase, LifeSquare out[4]) const;
  // Direction a dying cell slides in this transition (after claimMoves), false when it shrinks.
  bool moveOf(int x, int y, int* dx, int* dy) const;

  int columns;
  int rows;
  float width;
  float height;
  float cellWidth;
  float cellHeight;
  int generation;  // generations computed so far; the newest is in plane generation % layerCount
  int layerCount;
  int markOffset;  // columns * rows * layerCount: where the mark planes begin in `cells`
  const ColourRecord* colour;
  ShaderProgram* program;
  bool keepOnTwo;
  float period;
  std::uint8_t* cells;  // 2 * layerCount planes; mark bytes are read as signed (int8_t)

 private:
  std::int8_t* marks() const { return reinterpret_cast<std::int8_t*>(cells + markOffset); }
  void drawTransition(int g, float phase);

  std::uint8_t* seed_ = nullptr;  // copy of the generation planes at the first advance
  std::int8_t* moves_ = nullptr;  // per cell, the direction found by the last claim search
  float* batch_ = nullptr;        // vertex batch of the drawing pass, allocated at the first draw
  bool seeded_ = false;
};
