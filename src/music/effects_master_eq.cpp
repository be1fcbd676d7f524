// Master low cut and high cut (see effects_master_eq.h). Audio thread.
#include "music/effects_master_eq.h"

#include <cmath>
#include <cstring>

namespace {
// States this small are inaudible; setting them to 0 keeps them out of the subnormal range.
constexpr float kTiny = 1e-30f;
}  // namespace

void MasterEqualiser::reset() { std::memset(this, 0, sizeof *this); }

void MasterEqualiser::setSettings(float lowCut, float highCut) {
  const float l = (lowCut + 1.0f) / 128.0f, h = (highCut + 1.0f) / 128.0f;
  lowCutCoef_ = l * l;
  highCutCoef_ = h * h;
}

void MasterEqualiser::process(float* lr, int frames) {
  const bool highCut = highCutCoef_ != 1.0f;
  for (int side = 0; side < 2; ++side) {
    float low1 = low1_[side], low2 = low2_[side];
    for (int i = 0; i < frames; ++i) {
      float& s = lr[2 * i + side];
      const float x = s;
      low1 += lowCutCoef_ * (x - low1);
      if (std::fabs(low1) < kTiny) low1 = 0.0f;
      const float h = x - low1;
      if (highCut) {
        low2 += highCutCoef_ * (h - low2);
        if (std::fabs(low2) < kTiny) low2 = 0.0f;
        s = low2;
      } else {
        s = h;
      }
    }
    low1_[side] = low1;
    low2_[side] = low2;
  }
}
