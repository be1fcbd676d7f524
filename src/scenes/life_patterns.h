// The nineteen Game-of-Life seed patterns the scenes stamp into their grids: constant lists of
// live cells (x = column offset, y = row offset). Constant data, any thread.
#pragma once
#include <cstdint>

struct LifeCell {
  std::int32_t x, y;
};

struct LifePattern {
  const char* name;
  int cellCount;
  const LifeCell* cells;
};

extern const LifePattern Pattern5A;
extern const LifePattern Pattern5B;
extern const LifePattern Pattern6A;
extern const LifePattern Pattern3;
extern const LifePattern Pattern5C;
extern const LifePattern Pattern70;
extern const LifePattern Pattern16;
extern const LifePattern Pattern64;
extern const LifePattern Pattern40;
extern const LifePattern Pattern42;
extern const LifePattern Pattern144;
extern const LifePattern Pattern56;
extern const LifePattern Pattern28;
extern const LifePattern Pattern86;
extern const LifePattern Pattern6B;
extern const LifePattern Pattern12;
extern const LifePattern Pattern76;
extern const LifePattern Pattern140;
extern const LifePattern Pattern147;

// All nineteen, in table order.
constexpr int lifePatternCount = 19;
extern const LifePattern* const lifePatterns[lifePatternCount];
