// Compressor detector and gain stage (see effects_compressor.h). Audio thread.
#include "music/effects_compressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/dsp_math.h"
#include "music/channel_lanes.h"
#include "music/patch_layout.h"
#include "music/rate_constants.h"

namespace {
constexpr float kPeakDecay = 0.9998f;
constexpr float kRmsScale = 0.011048543f;  // 1 / sqrt(8 192)
}  // namespace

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
  mode_ = ((dsp::roundInt(p[patch::kCompMode]) - 1) & 5) + 2 * dsp::roundInt(p[patch::kCompStereo]);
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
  if (dsp::roundInt(p[patch::kCompAutoGain]) == 0) outGain_ *= threshold;
  ratio_ = p[patch::kCompRatio] / 128.0f;
  attack_ = dsp::exp2(-12.0f * p[patch::kCompAttack] / 128.0f);
  release_ = dsp::exp2(-16.0f * p[patch::kCompRelease] / 128.0f);
}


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
      const float delayed = slot;
      slot = x * invThreshold_;
      const float level = level_[2 * i + side];
      const float target = level < 1.0f ? 1.0f : 1.0f / (1.0f + (level - 1.0f) * ratio_);
      gain[side] += (target - gain[side]) * (target < gain[side] ? attack_ : release_);
      x = delayed * outGain_ * gain[side];
    }
    if (++pos > lookahead_) pos = 0;
  }
  gainLeft_ = gain[0];
  gainRight_ = gain[1];
  lookPos_ = pos;
}

void Compressor::process(float* lr, int frames) {
  if (mode_ & kBypass) return;
  for (int done = 0; done < frames; done += kChunk) {
    const int n = std::min(kChunk, frames - done);
    detect(lr + 2 * done, n);
    applyGain(lr + 2 * done, n);
  }
}

// The per-frame work of one compressor that runs along its own ring and look-ahead line, for its
// two lanes of a lane block (lanes, input and delayed point at its left lane): the detector input
// (peak: the magnitude; RMS: the new square minus the one it replaces), the look-ahead line's
// output, and the frame where the RMS ring wraps (-1: none) with the re-sum taken there.
void Compressor::laneInputs(const float* __restrict lanes, float* __restrict input, float* __restrict delayed,
                            int frames, int* wrapFrame, float* wrapSum) {
  constexpr int w = kChannelLaneWidth;
  const float eps = dsp::kEpsilon;
  std::int32_t pos = lookPos_;
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      float& slot = lookLine_[2 * pos + side];
      delayed[w * i + side] = slot;
      slot = lanes[w * i + side] * invThreshold_;
    }
    if (++pos > lookahead_) pos = 0;
  }
  lookPos_ = pos;
  *wrapFrame = -1;
  switch (mode_ & (kRms | kSeparate)) {
    case 0:
      for (int i = 0; i < frames; ++i)
        input[w * i] = input[w * i + 1] = std::fabs((lanes[w * i] + lanes[w * i + 1]) * 0.5f);
      break;
    case kSeparate:
      for (int i = 0; i < frames; ++i) {
        input[w * i] = std::fabs(lanes[w * i]);
        input[w * i + 1] = std::fabs(lanes[w * i + 1]);
      }
      break;
    case kRms:
      for (int i = 0; i < frames; ++i) {
        const float m = (lanes[w * i] + lanes[w * i + 1]) * 0.5f + eps;
        const float e = m * m;
        float* slot = &rmsRing_[2 * rmsPos_];
        input[w * i] = input[w * i + 1] = e - slot[0];
        slot[0] = e;
        rmsTotal_[0] += e;
        if (++rmsPos_ == kRmsLength) {
          rmsPos_ = 0;
          *wrapFrame = i;
          wrapSum[0] = wrapSum[1] = static_cast<float>(rmsTotal_[0]);
          rmsTotal_[0] = 0.0;
        }
      }
      break;
    default:
      for (int i = 0; i < frames; ++i) {
        const float l = lanes[w * i] + eps, r = lanes[w * i + 1] + eps;
        const float el = l * l, er = r * r;
        float* slot = &rmsRing_[2 * rmsPos_];
        input[w * i] = el - slot[0];
        input[w * i + 1] = er - slot[1];
        slot[0] = el;
        slot[1] = er;
        rmsTotal_[0] += el;
        rmsTotal_[1] += er;
        if (++rmsPos_ == kRmsLength) {
          rmsPos_ = 0;
          *wrapFrame = i;
          wrapSum[0] = static_cast<float>(rmsTotal_[0]);
          wrapSum[1] = static_cast<float>(rmsTotal_[1]);
          rmsTotal_[0] = rmsTotal_[1] = 0.0;
        }
      }
      break;
  }
}

void Compressor::processLanes(Compressor* const* comp, int count, float* __restrict lanes, int frames) {
  constexpr int w = kChannelLaneWidth;
  constexpr int vectors = kChannelVectors;
  bool any = false;
  for (int k = 0; k < count; ++k) any = any || !(comp[k]->mode_ & kBypass);
  if (!any) return;
  for (int done = 0; done < frames; done += kMaxBlock) {
    const int n = std::min(kMaxBlock, frames - done);
    float* block = lanes + w * done;
    alignas(32) float input[w * kMaxBlock];
    alignas(32) float delayed[w * kMaxBlock];
    // Per lane: the detector state (peak or RMS sum), gain, settings; lanes of bypassed or absent
    // compressors carry zeros and keep their frames.
    Lanes state[vectors] = {}, gain[vectors] = {}, invThreshold[vectors] = {}, ratio[vectors] = {};
    Lanes outGain[vectors] = {}, attack[vectors] = {}, release[vectors] = {}, wrapSum[vectors] = {};
    LaneMask active[vectors] = {}, rms[vectors] = {}, wraps[vectors] = {};
    int wrapFrame[kLaneChannels];
    int nextWrap = n;
    bool anyRms = false;
    for (int k = 0; k < kLaneChannels; ++k) {
      wrapFrame[k] = -1;
      Compressor* c = k < count ? comp[k] : nullptr;
      if (c == nullptr || (c->mode_ & kBypass)) {
        for (int i = 0; i < n; ++i) input[w * i + 2 * k] = input[w * i + 2 * k + 1] = 0.0f;
        continue;
      }
      float sums[2] = {};
      c->laneInputs(block + 2 * k, input + 2 * k, delayed + 2 * k, n, &wrapFrame[k], sums);
      if (wrapFrame[k] >= 0 && wrapFrame[k] < nextWrap) nextWrap = wrapFrame[k];
      const bool isRms = (c->mode_ & kRms) != 0;
      const bool separate = (c->mode_ & kSeparate) != 0;
      anyRms = anyRms || isRms;
      for (int side = 0; side < 2; ++side) {
        const int lane = 2 * k + side, v = lane / kLanes, l = lane % kLanes;
        const float own = isRms ? (side == 1 && separate ? c->rmsRight_ : c->rmsLeft_)
                                : (side == 1 && separate ? c->peakRight_ : c->peakLeft_);
        state[v].set(l, own);
        gain[v].set(l, side == 0 ? c->gainLeft_ : c->gainRight_);
        invThreshold[v].set(l, c->invThreshold_);
        ratio[v].set(l, c->ratio_);
        outGain[v].set(l, c->outGain_);
        attack[v].set(l, c->attack_);
        release[v].set(l, c->release_);
        wrapSum[v].set(l, sums[side]);
        active[v].set(l, true);
        rms[v].set(l, isRms);
      }
    }
    // The detector recurrences, each lane's level into `input`.
    const Lanes zero = {};
    for (int i = 0; i < n; ++i) {
      if (i == nextWrap) {
        // The RMS sums of the compressors whose rings wrap here restart from their re-sums.
        nextWrap = n;
        for (int k = 0; k < kLaneChannels; ++k) {
          if (wrapFrame[k] == i) {
            for (int side = 0; side < 2; ++side) wraps[(2 * k + side) / kLanes].set((2 * k + side) % kLanes, true);
          } else if (wrapFrame[k] > i && wrapFrame[k] < nextWrap) {
            nextWrap = wrapFrame[k];
          }
        }
      }
      for (int v = 0; v < vectors; ++v) {
        float* p = input + w * i + kLanes * v;
        const Lanes in = Lanes::load(p);
        Lanes s = state[v];
        const Lanes peak = maxLanes(in, s * kPeakDecay + dsp::kEpsilon);
        if (anyRms) {
          const Lanes sum = s + in;
          s = select(rms[v], maxLanes(sum, zero), peak);
          s = select(wraps[v], wrapSum[v], s);
          state[v] = s;
          s = select(rms[v], sqrtLanes(s) * kRmsScale, s);
        } else {
          s = peak;
          state[v] = s;
        }
        (s * invThreshold[v]).store(p);
      }
      if (anyRms)
        for (auto& m : wraps) m = LaneMask{};
    }
    // Each lane's target gain from its level.
    const Lanes one = Lanes::splat(1.0f);
    for (int v = 0; v < vectors; ++v) {
      const Lanes r = ratio[v];
      for (int i = 0; i < n; ++i) {
        float* p = input + w * i + kLanes * v;
        const Lanes level = Lanes::load(p);
        select(level < one, one, one / (one + (level - one) * r)).store(p);
      }
    }
    // The gain followers, and the delayed frames at their gains.
    for (int i = 0; i < n; ++i) {
      for (int v = 0; v < vectors; ++v) {
        const Lanes target = Lanes::load(input + w * i + kLanes * v);
        gain[v] += (target - gain[v]) * select(target < gain[v], attack[v], release[v]);
        float* p = block + w * i + kLanes * v;
        const Lanes x = Lanes::load(p), d = Lanes::load(delayed + w * i + kLanes * v);
        select(active[v], d * outGain[v] * gain[v], x).store(p);
      }
    }
    for (int k = 0; k < count; ++k) {
      Compressor* c = comp[k];
      if (c->mode_ & kBypass) continue;
      const bool isRms = (c->mode_ & kRms) != 0;
      const bool separate = (c->mode_ & kSeparate) != 0;
      const int v = 2 * k / kLanes, l = 2 * k % kLanes;
      (isRms ? c->rmsLeft_ : c->peakLeft_) = state[v].get(l);
      if (separate) (isRms ? c->rmsRight_ : c->peakRight_) = state[v].get(l + 1);
      c->gainLeft_ = gain[v].get(l);
      c->gainRight_ = gain[v].get(l + 1);
    }
  }
}
