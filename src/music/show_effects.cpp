// Channel chains and master effects of the show. Audio thread.
#include "music/show_effects.h"

#include <cstring>

#include "music/atan_lanes.h"
#include "music/channel_lanes.h"

void ShowEffects::resetChain(ChannelFx& fx) {
  fx.paramsKnown = false;
  fx.dcBlocker1.reset();
  fx.boost.reset();
  fx.distortion.reset();
  fx.dcBlocker2.reset();
  fx.chorus.reset();
  fx.compressor.reset();
}

void ShowEffects::reset(const RateConstants& rc) {
  rc_ = rc;
  for (auto& fx : channels_) {
    fx.volume = fx.reverbSend = fx.delaySend = fx.auxASend = fx.auxBSend = 0.0f;
    fx.auxAReceive = fx.auxBReceive = 0.0f;
    fx.effectOrder = 0;
    resetChain(fx);
  }
  reverb_.reset();
  delay_.reset();
  masterCompressor_.reset();
  std::memset(globals_, 0, sizeof globals_);
  haveGlobals_ = false;
}

void ShowEffects::setGlobals(const float* g) {
  std::memcpy(globals_, g, sizeof globals_);
  haveGlobals_ = true;
  reverb_.updateParameters(g + patch::kReverb, rc_.rateScale);
  delay_.updateParameters(g + patch::kGlobalDelay, rc_.rateScale);
  masterCompressor_.updateParameters(g + patch::kMasterCompressor);
}

void ShowEffects::updateChannel(int c, const float* p) {
  ChannelFx& fx = channels_[c];
  // The chain's control step depends on nothing but these parameters (a reset chain is stepped
  // again whatever they are).
  const std::size_t bytes = sizeof(float) * kChannelParamCount;
  if (fx.paramsKnown && std::memcmp(fx.lastParams, p, bytes) == 0) return;
  std::memcpy(fx.lastParams, p, bytes);
  fx.paramsKnown = true;
  static_cast<ChannelLevels&>(fx) = ChannelLevels::from(p);
  fx.effectOrder = dsp::roundInt(p[patch::kEffectOrder]);
  fx.distortion.updateParameters(p + patch::kChannelDistortion, rc_.rateScale);
  fx.chorus.updateParameters(p + patch::kChorus, rc_.rateScale);
  fx.compressor.updateParameters(p + patch::kCompressor);
  fx.boost.updateParameters(p[patch::kBassBoost], rc_.shelfSin, rc_.shelfCos);
}

void ShowEffects::processChannel(int c, float* f, int n, const MixBuses& b) {
  ChannelFx& fx = channels_[c];
  fx.receive(f, n, b);
  fx.dcBlocker1.process(f, n, rc_.dcPole);
  fx.compressor.process(f, n);
  fx.boost.process(f, n);
  if (fx.effectOrder == 0) {
    fx.distortion.processStereo(f, n);
    fx.dcBlocker2.process(f, n, rc_.dcPole);
    fx.chorus.processInPlace(f, n);
  } else {
    fx.chorus.processInPlace(f, n);
    fx.distortion.processStereo(f, n);
    fx.dcBlocker2.process(f, n, rc_.dcPole);
  }
}

bool ShowEffects::readsBuses(int c) const {
  return channels_[c].auxAReceive != 0.0f || channels_[c].auxBReceive != 0.0f;
}

void ShowEffects::dcBlockLanes(StereoDcBlocker* const* blockers, int count, float* lanes, int n) {
  constexpr int vectors = kChannelVectors;
  Lanes px[vectors] = {}, py[vectors] = {};
  for (int k = 0; k < count; ++k) {
    for (int s = 0; s < 2; ++s) {
      const int lane = 2 * k + s;
      px[lane / kLanes].set(lane % kLanes, blockers[k]->side[s].previousIn);
      py[lane / kLanes].set(lane % kLanes, blockers[k]->side[s].previousOut);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int v = 0; v < vectors; ++v) {
      float* p = lanes + kChannelLaneWidth * i + kLanes * v;
      Lanes x = Lanes::load(p);
      dcBlockStep(x, px[v], py[v], rc_.dcPole);
      x.store(p);
    }
  }
  for (int k = 0; k < count; ++k) {
    for (int s = 0; s < 2; ++s) {
      const int lane = 2 * k + s;
      blockers[k]->side[s].previousIn = px[lane / kLanes].get(lane % kLanes);
      blockers[k]->side[s].previousOut = py[lane / kLanes].get(lane % kLanes);
    }
  }
}

void ShowEffects::distortLanes(ChannelFx* const* fx, float* const* frames, int count, float* lanes, int n) {
  // Overdrive and clip keep no state and treat every value alike: they run on the lanes, each
  // lane its own gains, the others passing; the other modes on the channel's frames.
  constexpr int vectors = kChannelVectors;
  LaneMask overdrive[vectors] = {}, clip[vectors] = {};
  Lanes gain[vectors] = {}, bias[vectors] = {}, outGain[vectors] = {};
  bool any = false;
  for (int k = 0; k < count; ++k) {
    Distortion& d = fx[k]->distortion;
    const int mode = d.mode & 15;
    if (mode == 0) continue;
    if (mode != 1 && mode != 2) {
      channelLanesToFrames(lanes, frames[k], k, n);
      d.processStereo(frames[k], n);
      framesToChannelLanes(frames[k], lanes, k, n);
      continue;
    }
    any = true;
    for (int s = 0; s < 2; ++s) {
      const int v = (2 * k + s) / kLanes, l = (2 * k + s) % kLanes;
      (mode == 1 ? overdrive : clip)[v].set(l, true);
      gain[v].set(l, d.inputGain);
      bias[v].set(l, d.bias);
      outGain[v].set(l, d.outGain);
    }
  }
  if (!any) return;
  const Lanes one = Lanes::splat(1.0f), minusOne = Lanes::splat(-1.0f);
  for (int v = 0; v < vectors; ++v) {
    const Lanes g = gain[v], b = bias[v], out = outGain[v];
    const LaneMask od = overdrive[v], cl = clip[v];
    for (int i = 0; i < n; ++i) {
      float* p = lanes + kChannelLaneWidth * i + kLanes * v;
      Lanes x = Lanes::load(p);
      const Lanes u = x * g + b;
      const Lanes clipped = select(u < minusOne, minusOne, select(u > one, one, u));
      x = select(od, atanApproxLanes(u) * out, x);
      x = select(cl, clipped * out, x);
      x.store(p);
    }
  }
}

// The same stages as processChannel for each channel, in the same order; only the channels run
// side by side on channel lanes (no receive: these chains read no bus). The chorus runs on each
// channel's frames.
void ShowEffects::processChannels(const int* list, float* const* frames, int count, int n, const MixBuses&) {
  alignas(32) float lanes[kChannelLaneWidth * kMaxBlock];
  for (int first = 0; first < count; first += kLaneChannels) {
    const int m = count - first < kLaneChannels ? count - first : kLaneChannels;
    const int* ch = list + first;
    float* const* f = frames + first;
    ChannelFx* fx[kLaneChannels];
    for (int k = 0; k < m; ++k) fx[k] = &channels_[ch[k]];
    for (int done = 0; done < n; done += kMaxBlock) {
      const int len = n - done < kMaxBlock ? n - done : kMaxBlock;
      float* part[kLaneChannels];
      for (int k = 0; k < kLaneChannels; ++k) {
        if (k < m) {
          part[k] = f[k] + 2 * done;
          framesToChannelLanes(part[k], lanes, k, len);
        } else {
          clearChannelLanes(lanes, k, len);
        }
      }
      StereoDcBlocker* blockers[kLaneChannels];
      Compressor* compressors[kLaneChannels];
      BassBoost* boosts[kLaneChannels];
      for (int k = 0; k < m; ++k) {
        blockers[k] = &fx[k]->dcBlocker1;
        compressors[k] = &fx[k]->compressor;
        boosts[k] = &fx[k]->boost;
      }
      dcBlockLanes(blockers, m, lanes, len);
      Compressor::processLanes(compressors, m, lanes, len);
      BassBoost::processLanes(boosts, m, lanes, len);
      for (int k = 0; k < m; ++k) {
        if (fx[k]->effectOrder == 0 || fx[k]->chorus.bypassed()) continue;
        channelLanesToFrames(lanes, part[k], k, len);
        fx[k]->chorus.processInPlace(part[k], len);
        framesToChannelLanes(part[k], lanes, k, len);
      }
      distortLanes(fx, part, m, lanes, len);
      for (int k = 0; k < m; ++k) blockers[k] = &fx[k]->dcBlocker2;
      dcBlockLanes(blockers, m, lanes, len);
      for (int k = 0; k < m; ++k) {
        channelLanesToFrames(lanes, part[k], k, len);
        if (fx[k]->effectOrder == 0) fx[k]->chorus.processInPlace(part[k], len);
      }
    }
  }
}

void ShowEffects::distributeChannel(int c, const float* f, int n, MixBuses& b) { channels_[c].distribute(f, n, b); }

void ShowEffects::processSends(MixBuses& b, int n) {
  reverb_.addFromMono(b.reverbSend, b.master, n);
  delay_.addFromMono(b.delaySend, b.master, n);
}

void ShowEffects::processMaster(float* master, int n) { masterCompressor_.process(master, n); }

void ShowEffects::resetChannel(int c) { resetChain(channels_[c]); }

void ShowEffects::resetMaster() {
  reverb_.reset();
  delay_.reset();
  masterCompressor_.reset();
  if (haveGlobals_) {
    float saved[kGlobalParamCount];
    std::memcpy(saved, globals_, sizeof saved);
    setGlobals(saved);
  }
}
