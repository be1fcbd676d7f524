// LifeTextNode: a DotTextNode whose dots lie exactly over the cells of a LifeGridNode. Before
// joinTime a dot lights once a live cell has been under it and stays; from joinTime on it goes
// out once its cell has been alive and then died. The states at a time do not depend on which
// frames came before: a jump (back, or over generations) replays the generations in between.
// Main thread, GL context current while rendering. Render the grid first in the frame.
#pragma once
#include <cstdint>

#include "render/dot_font.h"
#include "render/dot_text.h"
#include "render/life_grid.h"

// GL state left behind after startTime: blending on with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
// the current colour white, no program in use.
class LifeTextNode : public DotTextNode {
 public:
  // Dot size and program come from the grid; the text is not centred and is not copied.
  LifeTextNode(LifeGridNode* grid, int columnOffset, int rowOffset, const char* text, float startTime, float joinTime);
  ~LifeTextNode() override;

  void render(float t) override;
  const char* className() const override { return "LifeTextNode"; }
  std::string describe() const override;

  // Dot states for the frame at time t, without drawing: calls lit(column, row, z) for every dot
  // draw of that frame (a dot that joins its cell on this frame is drawn twice), `column` counted
  // in dot widths from the text's left edge, which is also the grid column minus columnOffset.
  // Does nothing for t <= startTime.
  template <typename LitFn>
  void updateDots(float t, LitFn&& lit);
  // Brings the dot states to what continuous play gives just before the frame at t: after a
  // jump back they start again from unset, and every generation since the last frame (or since
  // startTime) that the frame did not see is sampled in order, in the mode (gathering or
  // following) of the stretch of it before t; a stretch shorter than a millisecond is a rounding
  // sliver no frame lands on and is skipped. Continuous play at any frame rate above one frame
  // per generation samples nothing here. The grid replays the generations it no longer holds.
  // updateDots calls it; calling it again for the same t changes nothing.
  void catchUp(float t);

  enum : std::uint8_t { unset = 0, gathered = 1, joined = 2, gone = 4 };
  // State of the dot at text column k, row r (0 outside the text).
  std::uint8_t dotState(int k, int r) const {
    int i = k * 8 + r;
    return (i >= 0 && i < dotStateCount) ? dotStates[i] : 0;
  }

  float startTime;
  float joinTime;
  int gridGeneration = 0;
  int columnOffset;
  int rowOffset;
  std::uint8_t* dotStates;  // 64 per character of the text: 8 rows x up to 8 columns
  int dotStateCount;
  LifeGridNode* grid;

 private:
  // One frame's state change over the cells of `plane`; lit(k, r, z) for every dot draw.
  template <typename LitFn>
  void sampleGeneration(int plane, bool gathering, LitFn&& lit);
  // Generation and mode of a time as one number: 2 x generation, plus 1 when following.
  int stepOf(float t) const;

  float lastTime_ = 0.0f;  // time of the last update (valid once sampledStep_ >= 0)
  int sampledStep_ = -1;   // stepOf the last update; -1 before the first
};

template <typename LitFn>
void LifeTextNode::sampleGeneration(int plane, bool gathering, LitFn&& lit) {
  // The column counter k moves with the pen, blanks included, so each dot samples the cell
  // it is drawn over.
  dotfont::forEachDot(text, [&](int k, int r) {
    int i = k * 8 + r;
    if (i >= dotStateCount) return;
    std::uint8_t& s = dotStates[i];
    bool alive = grid->cellAt(plane, k + columnOffset, r + rowOffset) > 0;
    if (gathering) {
      if (!(s & gathered) && !alive) return;
      s = gathered;
      lit(k, r, -0.01f);
    } else {
      if (s & gathered) {
        if (alive) s = joined;
        lit(k, r, 0.0f);
      }
      if (s & joined) {
        if (!alive) s = gone;
        lit(k, r, 0.0f);
      }
    }
  });
}

template <typename LitFn>
void LifeTextNode::updateDots(float t, LitFn&& lit) {
  if (!(t > startTime) || !grid || !(grid->period > 0.0f)) return;
  catchUp(t);
  gridGeneration = int(t / grid->period);
  int plane = gridGeneration % grid->layerCount;
  if (plane < 0) plane += grid->layerCount;
  sampleGeneration(plane, t < joinTime, lit);
  sampledStep_ = stepOf(t);
  lastTime_ = t;
}
