// Master low cut and high cut (see effects_master_eq.h). Audio thread.
#include "music/effects_master_eq.h"

#include <cmath>
#include <cstring>

namespace {
// After the music stops the low cut decays over ~16 000 samples and would reach subnormal values
// after half a minute; states this small are inaudible and are set to 0 once per block.
constexpr float kTiny = 1e-15f;
}  // namespace

void MasterEqualiser::reset() { std::memset(this, 0, sizeof *this); }

void MasterEqualiser::setSettings(float lowCut, float highCut) {
  const float l = (lowCut + 1.0f) / 128.0f, h = (highCut + 1.0f) / 128.0f;
  lowCutCoef_ = l * l;
  highCutCoef_ = h * h;
}

template <class Before>
void MasterEqualiser::run(float* lr, int frames, Before before) {
  // Both sides in one pass: their two recurrences overlap in the pipeline.
  const float a = lowCutCoef_, b = highCutCoef_;
  float l1L = low1_[0], l1R = low1_[1], l2L = low2_[0], l2R = low2_[1];
  if (b == 1.0f) {
    for (int i = 0; i < frames; ++i) {
      before(lr + 2 * i);
      l1L += a * (lr[2 * i] - l1L);
      l1R += a * (lr[2 * i + 1] - l1R);
      lr[2 * i] -= l1L;
      lr[2 * i + 1] -= l1R;
    }
  } else {
    for (int i = 0; i < frames; ++i) {
      before(lr + 2 * i);
      l1L += a * (lr[2 * i] - l1L);
      l1R += a * (lr[2 * i + 1] - l1R);
      l2L += b * ((lr[2 * i] - l1L) - l2L);
      l2R += b * ((lr[2 * i + 1] - l1R) - l2R);
      lr[2 * i] = l2L;
      lr[2 * i + 1] = l2R;
    }
  }
  low1_[0] = std::fabs(l1L) < kTiny ? 0.0f : l1L;
  low1_[1] = std::fabs(l1R) < kTiny ? 0.0f : l1R;
  low2_[0] = std::fabs(l2L) < kTiny ? 0.0f : l2L;
  low2_[1] = std::fabs(l2R) < kTiny ? 0.0f : l2R;
}

void MasterEqualiser::process(float* lr, int frames) {
  run(lr, frames, [](float*) {});
}

void MasterEqualiser::processAfter(StereoDcBlocker& dc, float pole, float* lr, int frames) {
  StereoDcBlocker local = dc;  // a copy the frame stores cannot reach, kept in registers
  run(lr, frames, [&local, pole](float* frame) {
    frame[0] = local.side[0].step(frame[0], pole);
    frame[1] = local.side[1].step(frame[1], pole);
  });
  dc = local;
}
