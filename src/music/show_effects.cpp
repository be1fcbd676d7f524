// Channel chains and master effects of the show. Audio thread.
#include "music/show_effects.h"

#include <cstring>

// Runs the effect chains of 16 channels, then the reverb, delay and compressor they share on the
// master. Parameters arrive through updateChannel and setGlobals; audio passes through
// processChannel, or through processChannels for several channels at once, in place on interleaved
// stereo. distributeChannel then spreads a channel over the mix buses, processSends feeds the
// reverb and delay from them into the master bus, and processMaster comes last. reset must run
// first, because the parameter steps and DC blockers take their rate constants from rc_. Resetting
// a chain also drops its parameter cache, so the next updateChannel sets its modules up again.
void ShowEffects::resetChain(ChannelFx& fx) {
  fx.paramsKnown = false;
  fx.dcBlocker1.reset();
  fx.boost.reset();
  fx.distortion.reset();
  fx.dcBlocker2.reset();
  fx.chorus.reset();
  fx.compressor.reset();
}

// Unlike resetChannel, this also zeroes the levels and effect order. Each parameter cache is
// dropped together with the change of rc_, so a matching cache in updateChannel implies an
// unchanged rate.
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

// The copy lets resetMaster apply the settings again. g must not point into globals_, since memcpy
// needs separate ranges.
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
  // The comparison is on bits: -0.0 after 0.0 counts as a change and costs one more update, while
  // an unchanged NaN still matches.
  if (fx.paramsKnown && std::memcmp(fx.lastParams, p, bytes) == 0) return;
  std::memcpy(fx.lastParams, p, bytes);
  fx.paramsKnown = true;
  // Assigns the base part alone, leaving the module states and the cache in fx untouched.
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
  // Distortion and the second DC blocker stay adjacent in both orders; the setting just moves the
  // chorus behind or ahead of the pair.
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

// A channel for which this returns true has to go through processChannel, because processChannels
// skips the receive stage.
bool ShowEffects::readsBuses(int c) const {
  return channels_[c].auxAReceive != 0.0f || channels_[c].auxBReceive != 0.0f;
}

namespace {

// The DC blockers of dcBlockLanes on Vectors vectors of four channels each; the states in
// registers for the block.
template <int Vectors>
void dcBlockVectors(float* const* slot, Lanes* px, Lanes* py, float pole, int n) {
  Lanes x1[Vectors], y1[Vectors];
  for (int v = 0; v < Vectors; ++v) {
    x1[v] = px[v];
    y1[v] = py[v];
  }
  for (int i = 0; i < n; ++i) {
    for (int v = 0; v < Vectors; ++v) {
      float* const* f = slot + (kLanes / 2) * v;
      Lanes x;
      // Gathers frame i of four slots: lo takes slots 0 and 1, hi takes 2 and 3, each as left then
      // right. At i = 3 a slot's pair is floats 6 and 7.
      std::memcpy(&x.lo, f[0] + 2 * i, 2 * sizeof(float));
      std::memcpy(reinterpret_cast<char*>(&x.lo) + 2 * sizeof(float), f[1] + 2 * i, 2 * sizeof(float));
      std::memcpy(&x.hi, f[2] + 2 * i, 2 * sizeof(float));
      std::memcpy(reinterpret_cast<char*>(&x.hi) + 2 * sizeof(float), f[3] + 2 * i, 2 * sizeof(float));
      dcBlockStep(x, x1[v], y1[v], pole);
      std::memcpy(f[0] + 2 * i, &x.lo, 2 * sizeof(float));
      std::memcpy(f[1] + 2 * i, reinterpret_cast<char*>(&x.lo) + 2 * sizeof(float), 2 * sizeof(float));
      std::memcpy(f[2] + 2 * i, &x.hi, 2 * sizeof(float));
      std::memcpy(f[3] + 2 * i, reinterpret_cast<char*>(&x.hi) + 2 * sizeof(float), 2 * sizeof(float));
    }
  }
  for (int v = 0; v < Vectors; ++v) {
    px[v] = x1[v];
    py[v] = y1[v];
  }
}

}  // namespace

void ShowEffects::dcBlockLanes(StereoDcBlocker* const* blockers, float* const* frames, int count, int n) {
  // Lane 2k + s of a pass is side s of slot k; a vector half holds two channels, read and written
  // in place as two left/right pairs. Unused slots run on a spare zero block.
  constexpr int kVectors = 2 * kLaneChannels / kLanes;
  Lanes px[kVectors] = {}, py[kVectors] = {};
  float* slot[kLaneChannels];
  // Cleared on each call because the unused slots write their output back here. n may not exceed
  // kMaxBlock, the frames this block holds.
  std::memset(spareFrames_, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
  for (int k = 0; k < kLaneChannels; ++k) {
    slot[k] = k < count ? frames[k] : spareFrames_;
    if (k >= count) continue;
    for (int s = 0; s < 2; ++s) {
      // With 8 lanes per vector, slot 5's right side is lane 11: vector 1, lane 3.
      const int lane = 2 * k + s;
      px[lane / kLanes].set(lane % kLanes, blockers[k]->side[s].previousIn);
      py[lane / kLanes].set(lane % kLanes, blockers[k]->side[s].previousOut);
    }
  }
  static_assert(kVectors == 2, "one or two vectors of four channels");
  // Up to four channels fit in one vector, so the second is run from the fifth channel on.
  if (count > kLanes / 2) dcBlockVectors<2>(slot, px, py, rc_.dcPole, n);
  else dcBlockVectors<1>(slot, px, py, rc_.dcPole, n);
  // Stops at count, as the entries of blockers beyond it are not set.
  for (int k = 0; k < count; ++k) {
    for (int s = 0; s < 2; ++s) {
      const int lane = 2 * k + s;
      blockers[k]->side[s].previousIn = px[lane / kLanes].get(lane % kLanes);
      blockers[k]->side[s].previousOut = py[lane / kLanes].get(lane % kLanes);
    }
  }
}

// The same stages as processChannel for each channel, in the same order; only the channels are
// interleaved (no receive: these chains read no bus).
void ShowEffects::processChannels(const int* list, float* const* frames, int count, int n, const MixBuses&) {
  // Eleven channels make a pass of 8 and one of 3. A channel may appear once per pass: a duplicate
  // would load the same filter state into two lanes, and the later lane would overwrite the
  // earlier one's result.
  for (int first = 0; first < count; first += kLaneChannels) {
    const int m = count - first < kLaneChannels ? count - first : kLaneChannels;
    const int* ch = list + first;
    float* const* f = frames + first;
    StereoDcBlocker* blockers[kLaneChannels];
    for (int k = 0; k < m; ++k) blockers[k] = &channels_[ch[k]].dcBlocker1;
    dcBlockLanes(blockers, f, m, n);
    for (int k = 0; k < m; ++k) {
      ChannelFx& fx = channels_[ch[k]];
      fx.compressor.process(f[k], n);
      fx.boost.process(f[k], n);
      if (fx.effectOrder != 0) fx.chorus.processInPlace(f[k], n);
      fx.distortion.processStereo(f[k], n);
      // Points the slots at the second blockers for the next side-by-side pass, which needs the
      // distortion of the whole group finished.
      blockers[k] = &fx.dcBlocker2;
    }
    dcBlockLanes(blockers, f, m, n);
    for (int k = 0; k < m; ++k) {
      ChannelFx& fx = channels_[ch[k]];
      if (fx.effectOrder == 0) fx.chorus.processInPlace(f[k], n);
    }
  }
}

void ShowEffects::distributeChannel(int c, const float* f, int n, MixBuses& b) { channels_[c].distribute(f, n, b); }

// Needs the sends of the block complete, so it belongs after the last distributeChannel and before
// processMaster.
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
  // Without stored settings the modules stay as their own resets leave them, rather than being
  // given the zeros in globals_.
  if (haveGlobals_) {
    // A local copy, because setGlobals writes globals_ while reading its argument.
    float saved[kGlobalParamCount];
    std::memcpy(saved, globals_, sizeof saved);
    setGlobals(saved);
  }
}
