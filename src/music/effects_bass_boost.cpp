// Low-shelf biquad of the channel chain (see effects_bass_boost.h). Audio thread.
#include "music/effects_bass_boost.h"

#include <cmath>
#include <cstring>

#include "dsp/dsp_math.h"

// Zeroes enabled_ too, so process leaves the audio alone until updateParameters brings a non-zero
// boost.
void BassBoost::reset() { std::memset(this, 0, sizeof *this); }

void BassBoost::updateParameters(float boost, float shelfSin, float shelfCos) {
  if (dsp::roundInt(boost) == 0) {
    enabled_ = 0;  // coefficients stay as they were
    return;
  }
  enabled_ = 1;
  // A boost of 64 gives a = 2^0.5 = 1.414, so lows come out at a * a = 2 times their amplitude.
  const float a = dsp::exp2(boost / 128.0f);
  const float beta = std::sqrt(2.0f * a) * shelfSin;
  const float c = shelfCos;
  // The five coefficients are divided by a0, which gives y a weight of 1 and spares process a
  // division per sample.
  const float a0 = (a + 1.0f) + (a - 1.0f) * c + beta;
  b0_ = a * ((a + 1.0f) - (a - 1.0f) * c + beta) / a0;
  b1_ = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0;
  b2_ = a * ((a + 1.0f) - (a - 1.0f) * c - beta) / a0;
  a1_ = -2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0;
  a2_ = ((a + 1.0f) + (a - 1.0f) * c - beta) / a0;
}

void BassBoost::process(float* lr, int frames) {
  if (!enabled_) return;
  // Both sides in one pass: their two recurrences overlap in the pipeline.
  float x1[2] = {x1_[0], x1_[1]}, x2[2] = {x2_[0], x2_[1]};
  float y1[2] = {y1_[0], y1_[1]}, y2[2] = {y2_[0], y2_[1]};
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      float& s = lr[2 * i + side];
      const float x = s + dsp::kEpsilon;
      const float y = b0_ * x + b1_ * x1[side] + b2_ * x2[side] - a1_ * y1[side] - a2_ * y2[side];
      // The older value moves first; the other way round x2 would just repeat x1.
      x2[side] = x1[side];
      x1[side] = x;
      y2[side] = y1[side];
      y1[side] = y;
      s = y;
    }
  }
  // The histories are kept so that the next block continues the recurrence without a jump.
  for (int side = 0; side < 2; ++side) {
    x1_[side] = x1[side];
    x2_[side] = x2[side];
    y1_[side] = y1[side];
    y2_[side] = y2[side];
  }
}
