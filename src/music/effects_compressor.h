// Compressor: peak or RMS detection (mean of both sides or each side alone), a look-ahead line and
// a per-sample gain follower; used on every channel and on the master. Audio thread, no allocation.
// The RMS running sums are clamped at 0 and re-summed from their window every 8 192 frames, so
// float drift after loud passages can neither go negative (NaN gain) nor linger. The re-sum is
// kept as it goes: the window's squares added in double in the order they were written, which
// is the order of the ring at the moment of the re-sum.
#pragma once
#include <cstdint>

class Compressor {
 public:
  static constexpr int kLookLength = 5646;  // look-ahead 0..5 645 frames plus the current one
  static constexpr int kRmsLength = 8192;
  static constexpr int kChunk = 280;        // frames per detector pass

  // Bits of mode(): bypass, RMS (else peak), separate sides (else their mean).
  static constexpr std::int32_t kRms = 1, kSeparate = 2, kBypass = 4;

  // Everything to 0 except the mode, which becomes separate-sides peak detection; the first
  // parameter update then brings the real mode in.
  void reset();
  // Block-rate control step from nine 0..128 parameters: mode, stereo, automatic gain, look-ahead,
  // threshold, ratio, attack, release, output gain.
  void updateParameters(const float* p);
  // In place on interleaved stereo; does nothing in bypass.
  void process(float* lr, int frames);
  // process for `count` (at most kLaneChannels) compressors side by side on a lane block of
  // channel lanes (see channel_lanes.h), compressor k on lanes 2k and 2k + 1.
  static void processLanes(Compressor* const* compressors, int count, float* lanes, int frames);

  std::int32_t mode() const { return mode_; }
  std::int32_t lookahead() const { return lookahead_; }
  float gainLeft() const { return gainLeft_; }
  float gainRight() const { return gainRight_; }
  // Running sum of squares of the RMS window (side 0 also serves the mean of both sides).
  float rmsSum(int side) const { return side == 0 ? rmsLeft_ : rmsRight_; }

 private:
  void clearDetector();
  void detect(const float* lr, int frames);
  void applyGain(float* lr, int frames);
  void laneInputs(const float* lanes, float* input, float* delayed, int frames, int* wrapFrame, float* wrapSum);

  std::int32_t mode_, previousMode_;
  float invThreshold_, ratio_, outGain_, attack_, release_;
  std::int32_t lookahead_, lookPos_;
  float gainLeft_, gainRight_, peakLeft_, peakRight_;
  std::int32_t rmsPos_;
  float rmsLeft_, rmsRight_;
  double rmsTotal_[2];  // the squares written since the ring's position was last 0
  float level_[2 * kChunk];
  float lookLine_[2 * kLookLength];
  float rmsRing_[2 * kRmsLength];
};
