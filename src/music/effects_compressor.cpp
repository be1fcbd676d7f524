// Compressor detector and gain stage (see effects_compressor.h). Audio thread.
#include "music/effects_compressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/dsp_math.h"
#include "music/patch_layout.h"

namespace {
// Applied per frame whatever the sample rate: a held peak halves in about 3 465 frames.
constexpr float kPeakDecay = 0.9998f;
// Turns the root of the window's sum into the root of its mean, so it must change together with
// kRmsLength.
constexpr float kRmsScale = 0.011048543f;  // 1 / sqrt(8 192)
}  // namespace

// outGain_ is 0 afterwards, so process puts out silence until updateParameters has run.
void Compressor::reset() {
  std::memset(this, 0, sizeof *this);
  mode_ = kSeparate;
}

void Compressor::clearDetector() {
  peakLeft_ = peakRight_ = 0.0f;
  rmsLeft_ = rmsRight_ = 0.0f;
  rmsPos_ = 0;
  rmsTotal_[0] = rmsTotal_[1] = 0.0;
  std::memset(rmsRing_, 0, sizeof rmsRing_);
}

void Compressor::updateParameters(const float* p) {
  // Mode 0 gives -1 & 5 = 5, which has the bypass bit; 1 gives 0 (peak), 2 gives 1 (RMS). Stereo
  // adds 2, so mode 2 with stereo 1 is 3, RMS of each side.
  mode_ = ((dsp::roundInt(p[patch::kCompMode]) - 1) & 5) + 2 * dsp::roundInt(p[patch::kCompStereo]);
  // The left fields and even ring slots hold either the mean or the left side depending on the
  // mode, so old contents must not survive a switch.
  if (mode_ != previousMode_) {
    previousMode_ = mode_;
    clearDetector();
    gainLeft_ = gainRight_ = 1.0f;
  }
  // Look-ahead in milliseconds at 44.1 frames each, whatever the sample rate.
  lookahead_ = std::clamp(dsp::roundInt(p[patch::kCompLookahead] * 44.099998f), 0, kLookLength - 1);
  const float threshold = 8.0f * dsp::expo10(p[patch::kCompThreshold] / 128.0f);
  invThreshold_ = 1.0f / threshold;
  outGain_ = dsp::exp2((p[patch::kCompGain] - 64.0f) / 16.0f);
  // applyGain stores the audio divided by the threshold. This factor undoes that; with automatic
  // gain on, a signal at the threshold comes out at 1 times the output gain.
  if (dsp::roundInt(p[patch::kCompAutoGain]) == 0) outGain_ *= threshold;
  ratio_ = p[patch::kCompRatio] / 128.0f;
  // A parameter of 0 gives a coefficient of 1, an immediate jump to the target; 128 gives 1/4096
  // of the distance per frame.
  attack_ = dsp::exp2(-12.0f * p[patch::kCompAttack] / 128.0f);
  release_ = dsp::exp2(-16.0f * p[patch::kCompRelease] / 128.0f);
}


// Fills level_ for applyGain, scaled so that 1 is the threshold. level_ has room for kChunk
// frames, so frames must not exceed that.
void Compressor::detect(const float* __restrict lr, int frames) {
  const float eps = dsp::kEpsilon;
  switch (mode_ & (kRms | kSeparate)) {
    case 0:  // peak of the mean
      for (int i = 0; i < frames; ++i) {
        const float m = std::fabs((lr[2 * i] + lr[2 * i + 1]) * 0.5f);
        peakLeft_ = std::max(m, peakLeft_ * kPeakDecay + eps);
        level_[2 * i] = level_[2 * i + 1] = peakLeft_ * invThreshold_;
      }
      break;
    case kSeparate:
      for (int i = 0; i < frames; ++i) {
        peakLeft_ = std::max(std::fabs(lr[2 * i]), peakLeft_ * kPeakDecay + eps);
        peakRight_ = std::max(std::fabs(lr[2 * i + 1]), peakRight_ * kPeakDecay + eps);
        level_[2 * i] = peakLeft_ * invThreshold_;
        level_[2 * i + 1] = peakRight_ * invThreshold_;
      }
      break;
    case kRms:  // RMS of the mean over the last 8 192 frames
      for (int i = 0; i < frames; ++i) {
        const float m = (lr[2 * i] + lr[2 * i + 1]) * 0.5f + eps;
        const float e = m * m;
        float* slot = &rmsRing_[2 * rmsPos_];
        // The square leaving the window is subtracted before its slot is overwritten.
        rmsLeft_ = std::max(rmsLeft_ + (e - slot[0]), 0.0f);
        slot[0] = e;
        rmsTotal_[0] += e;
        if (++rmsPos_ == kRmsLength) {
          rmsPos_ = 0;
          rmsLeft_ = static_cast<float>(rmsTotal_[0]);
          rmsTotal_[0] = 0.0;
        }
        level_[2 * i] = level_[2 * i + 1] = std::sqrt(rmsLeft_) * kRmsScale * invThreshold_;
      }
      break;
    default:  // RMS of each side
      for (int i = 0; i < frames; ++i) {
        const float l = lr[2 * i] + eps, r = lr[2 * i + 1] + eps;
        const float el = l * l, er = r * r;
        float* slot = &rmsRing_[2 * rmsPos_];
        rmsLeft_ = std::max(rmsLeft_ + (el - slot[0]), 0.0f);
        rmsRight_ = std::max(rmsRight_ + (er - slot[1]), 0.0f);
        slot[0] = el;
        slot[1] = er;
        rmsTotal_[0] += el;
        rmsTotal_[1] += er;
        if (++rmsPos_ == kRmsLength) {
          rmsPos_ = 0;
          rmsLeft_ = static_cast<float>(rmsTotal_[0]);
          rmsRight_ = static_cast<float>(rmsTotal_[1]);
          rmsTotal_[0] = rmsTotal_[1] = 0.0;
        }
        level_[2 * i] = std::sqrt(rmsLeft_) * kRmsScale * invThreshold_;
        level_[2 * i + 1] = std::sqrt(rmsRight_) * kRmsScale * invThreshold_;
      }
      break;
  }
}

void Compressor::applyGain(float* __restrict lr, int frames) {
  // Both sides in one pass (their gain recurrences overlap); each side's steps as on its own.
  std::int32_t pos = lookPos_;
  float gain[2] = {gainLeft_, gainRight_};
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      float& x = lr[2 * i + side];
      float& slot = lookLine_[2 * pos + side];
      // Read before the write, so audio leaves lookahead_ + 1 frames late, while level_ comes from
      // the undelayed input.
      const float delayed = slot;
      slot = x * invThreshold_;
      const float level = level_[2 * i + side];
      // Level 3 at ratio_ 0.5 gives 1 / (1 + 2 * 0.5) = 0.5; at ratio_ 1 the target is 1 / level,
      // which holds the output at the threshold.
      const float target = level < 1.0f ? 1.0f : 1.0f / (1.0f + (level - 1.0f) * ratio_);
      gain[side] += (target - gain[side]) * (target < gain[side] ? attack_ : release_);
      x = delayed * outGain_ * gain[side];
    }
    // Greater-than also brings pos back when lookahead_ has just shrunk below it.
    if (++pos > lookahead_) pos = 0;
  }
  gainLeft_ = gain[0];
  gainRight_ = gain[1];
  lookPos_ = pos;
}

void Compressor::process(float* lr, int frames) {
  if (mode_ & kBypass) return;
  // 600 frames run as 280, 280 and 40. detect goes first because applyGain overwrites the input it
  // measures.
  for (int done = 0; done < frames; done += kChunk) {
    const int n = std::min(kChunk, frames - done);
    detect(lr + 2 * done, n);
    applyGain(lr + 2 * done, n);
  }
}
