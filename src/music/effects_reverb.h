// Reverb: per side four damped combs (fed +m, -m, +m, -m) into two all-passes and a one-pole high
// pass, fed by the mono reverb send and added into the master. Audio thread, fixed lines inside.
// A block whose arithmetic underflowed to a subnormal clears every line and state (not the
// coefficients). Line lengths are fixed sample counts at any sample rate.
#pragma once
#include <cstdint>

class Reverb {
 public:
  static constexpr int kCombLeft[4] = {1309, 1635, 1811, 1926};
  static constexpr int kCombRight[4] = {1327, 1631, 1833, 1901};
  static constexpr int kAllPassLeft[2] = {220, 74};
  static constexpr int kAllPassRight[2] = {205, 77};
  static constexpr int kTotalLength =
      1309 + 1635 + 1811 + 1926 + 1327 + 1631 + 1833 + 1901 + 220 + 74 + 205 + 77;

  void reset();
  // From the four global reverb settings (0..128): time, high damping, low cut, input gain.
  void updateParameters(const float* g, float rateScale);
  // Reads `frames` mono send samples and adds the stereo result to interleaved `lr`.
  void addFromMono(const float* send, float* lr, int frames);

  float combFeedback(int i) const { return coef_[i]; }
  float allPassGain(int i) const { return coef_[4 + i]; }
  // Blocks cleared so far because their arithmetic underflowed.
  std::uint32_t clearCount() const { return clearCount_; }

 private:
  void clearState();

  float coef_[6];  // comb feedbacks 1-4, all-pass gains 1-2
  float inputGain_, damping_, lowCut_;
  std::int32_t pos_[12];      // left combs, left all-passes, right combs, right all-passes
  float combState_[8];        // left then right
  float highPass_[2];
  std::uint32_t clearCount_;
  float lines_[kTotalLength];
};
