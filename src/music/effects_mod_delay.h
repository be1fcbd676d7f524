// ModDelay: the stereo modulated delay behind the channel chorus (2 048-sample lines) and the
// global delay (32 768-sample lines). Audio thread; lines live inside the object, nothing allocates.
// The shortest delays are held at 2 frames (left) and 1 frame (right) so a tap never reads the
// slot that is about to be written (which would echo a whole line length later).
#pragma once
#include <cstdint>
#include <cstring>

#include "dsp/dsp_math.h"
#include "music/patch_layout.h"

template <int Bits>
class ModDelay {
 public:
  static constexpr std::uint32_t kLength = 1u << Bits;
  static constexpr std::uint32_t kMask = kLength - 1;
  // Longest set delay: the rest of the line is head room for the modulation depth (1 023).
  static constexpr std::uint32_t kMaxSetDelay = kMask - 1023;

  void reset() {
    std::memset(lineLeft_, 0, sizeof lineLeft_);
    std::memset(lineRight_, 0, sizeof lineRight_);
    writePos_ = 0;
    delayLeft_ = delayRight_ = 0;
    modPhase_ = modRate_ = stereoPhase_ = modDepth_ = 0;
    feedback_ = dry_ = amount_ = 0.0f;
  }

  // Block-rate control step from seven 0..128 parameters: amount, feedback, left delay, right
  // delay, modulation rate, modulation depth, stereo phase.
  void updateParameters(const float* p, float rateScale) {
    amount_ = 2.0f * (p[patch::kDelayAmount] - 64.0f) / 128.0f;
    dry_ = 1.0f - (amount_ < 0.0f ? -amount_ : amount_);
    feedback_ = 2.0f * (p[patch::kDelayFeedback] - 64.0f) / 128.0f;
    const float span = static_cast<float>(kMaxSetDelay);
    delayLeft_ = dsp::roundInt(p[patch::kDelayLeft] * span / 128.0f);
    delayRight_ = dsp::roundInt(p[patch::kDelayRight] * span / 128.0f);
    if (delayLeft_ < 2) delayLeft_ = 2;
    if (delayRight_ < 1) delayRight_ = 1;
    modRate_ = dsp::roundWrap(dsp::expo10(p[patch::kDelayRate] / 128.0f) * 1973915.5f * rateScale);
    modDepth_ = dsp::roundWrap(p[patch::kDelayDepth] / 128.0f * 1023.0f);
    // -2^31 .. 2^31: the top end wraps to half a turn, like the bottom one.
    stereoPhase_ = 2u * dsp::roundWrap((p[patch::kDelayPhase] - 64.0f) / 128.0f * 2147483648.0f);
  }

  // The stage does nothing at an amount of exactly zero.
  bool bypassed() const { return amount_ == 0.0f; }
  float amount() const { return amount_; }
  float feedback() const { return feedback_; }
  std::int32_t delayLeft() const { return delayLeft_; }
  std::int32_t delayRight() const { return delayRight_; }

  // Chorus: replaces each interleaved stereo frame with the dry/wet mix; skipped when bypassed.
  void processInPlace(float* __restrict lr, int frames) {
    if (bypassed()) return;
    for (int i = 0; i < frames; ++i) {
      float outL, outR;
      step(lr[2 * i] + dsp::kEpsilon, lr[2 * i + 1] + dsp::kEpsilon, dry_, outL, outR);
      lr[2 * i] = outL;
      lr[2 * i + 1] = outR;
    }
  }

  // Global delay: feeds a mono send to both sides, fully wet, and adds the result to interleaved
  // stereo; skipped when bypassed.
  void addFromMono(const float* __restrict in, float* __restrict lr, int frames) {
    if (bypassed()) return;
    for (int i = 0; i < frames; ++i) {
      const float x = in[i] + dsp::kEpsilon;
      float outL, outR;
      step(x, x, 0.0f, outL, outR);
      lr[2 * i] += outL;
      lr[2 * i + 1] += outR;
    }
  }

 private:
  // One frame. The modulation is a triangle over the whole u32 phase scaled by the depth; its
  // fraction interpolates between two neighbouring line slots.
  void step(float inL, float inR, float dry, float& outL, float& outR) {
    outR = tap(lineRight_, modPhase_ + stereoPhase_, delayRight_ + 1, inR, dry);
    outL = tap(lineLeft_, modPhase_, delayLeft_, inL, dry);
    modPhase_ += modRate_;
    writePos_ = (writePos_ + 1) & kMask;
  }

  float tap(float* line, std::uint32_t u, std::int32_t delay, float in, float dry) {
    const std::uint32_t t = (u << 1) ^ ((u & 0x80000000u) ? 0xFFFFFFFFu : 0u);
    const std::uint64_t product = static_cast<std::uint64_t>(t) * modDepth_;
    const auto whole = static_cast<std::uint32_t>(product >> 32);
    const float fraction = dsp::ramp(static_cast<std::uint32_t>(product));
    const std::uint32_t i = (writePos_ - whole - static_cast<std::uint32_t>(delay)) & kMask;
    const float v = line[i] * fraction + line[(i + 1) & kMask] * (1.0f - fraction);
    line[writePos_] = in + v * feedback_;
    return in * dry + v * amount_;
  }

  float lineLeft_[kLength];
  float lineRight_[kLength];
  std::uint32_t writePos_;
  std::int32_t delayLeft_, delayRight_;
  std::uint32_t modPhase_, modRate_, stereoPhase_, modDepth_;
  float feedback_, dry_, amount_;
};

using Chorus = ModDelay<11>;
using GlobalDelay = ModDelay<15>;
