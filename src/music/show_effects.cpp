// Channel chains and master effects of the show. Audio thread.
#include "music/show_effects.h"

#include <cstring>

void ShowEffects::resetChain(ChannelFx& fx) {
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
  reverb_.updateParameters(g, rc_.rateScale);
  delay_.updateParameters(g + 4, rc_.rateScale);
  masterCompressor_.updateParameters(g + 13);
}

void ShowEffects::updateChannel(int c, const float* p) {
  ChannelFx& fx = channels_[c];
  static_cast<ChannelLevels&>(fx) = ChannelLevels::from(p);
  fx.effectOrder = dsp::roundInt(p[7]);
  fx.distortion.updateParameters(p + 9, rc_.rateScale);
  fx.chorus.updateParameters(p + 13, rc_.rateScale);
  fx.compressor.updateParameters(p + 20);
  fx.boost.updateParameters(p[8], rc_.shelfSin, rc_.shelfCos);
}

void ShowEffects::processChannel(int c, float* f, int n, const MixBuses& b) {
  ChannelFx& fx = channels_[c];
  if (fx.auxAReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxA[i] * fx.auxAReceive;
  if (fx.auxBReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxB[i] * fx.auxBReceive;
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

void ShowEffects::distributeChannel(int c, const float* f, int n, MixBuses& b) {
  const ChannelFx& fx = channels_[c];
  if (fx.reverbSend != 0.0f)
    for (int i = 0; i < n; ++i) b.reverbSend[i] += (f[2 * i] + f[2 * i + 1]) * fx.reverbSend;
  if (fx.delaySend != 0.0f)
    for (int i = 0; i < n; ++i) b.delaySend[i] += (f[2 * i] + f[2 * i + 1]) * fx.delaySend;
  if (fx.auxASend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxA[i] += f[i] * fx.auxASend;
  if (fx.auxBSend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxB[i] += f[i] * fx.auxBSend;
  for (int i = 0; i < 2 * n; ++i) b.master[i] += f[i] * fx.volume;
}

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
