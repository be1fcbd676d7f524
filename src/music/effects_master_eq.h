// MasterEqualiser: the master's two one-pole bands, a low cut (x minus its low-passed self) then a
// high cut (a low pass, skipped when its coefficient is exactly 1). Audio thread, no allocation.
// States below 1e-15 are set to 0 after each block so long silences cannot leave them subnormal.
#pragma once
#include "music/dc_blocker.h"

class MasterEqualiser {
 public:
  void reset();
  // From the master low-cut and high-cut settings (0..128): coefficient ((s + 1) / 128)^2.
  void setSettings(float lowCut, float highCut);
  void process(float* lr, int frames);
  // The same after the master DC blocker, whose steps run in this loop so that the two
  // recurrences overlap (each frame as dc.process then process would compute it).
  void processAfter(StereoDcBlocker& dc, float pole, float* lr, int frames);
  float lowCutCoef() const { return lowCutCoef_; }
  float highCutCoef() const { return highCutCoef_; }

 private:
  template <class Before>
  void run(float* lr, int frames, Before before);

  float lowCutCoef_, highCutCoef_;
  float low1_[2], low2_[2];
};
