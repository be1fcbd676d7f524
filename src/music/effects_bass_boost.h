// BassBoost: a low shelf at 150 Hz on interleaved stereo, gain A^2 (A = 2^(boost/128)) below it and
// unity above. Audio thread, no allocation. A boost parameter that rounds to 0 turns it off.
#pragma once
#include <cstdint>

class BassBoost {
 public:
  void reset();
  // Block-rate control step; shelfSin, shelfCos are sin and cos of 2 pi 150 / sample rate.
  void updateParameters(float boost, float shelfSin, float shelfCos);
  void process(float* lr, int frames);
  bool enabled() const { return enabled_ != 0; }

 private:
  std::int32_t enabled_;
  float a1_, a2_, b0_, b1_, b2_;
  float x1_[2], x2_[2], y1_[2], y2_[2];
};
