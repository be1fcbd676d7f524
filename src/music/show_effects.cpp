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
  reverb_.updateParameters(g + patch::kReverb, rc_.rateScale);
  delay_.updateParameters(g + patch::kGlobalDelay, rc_.rateScale);
  masterCompressor_.updateParameters(g + patch::kMasterCompressor);
}

void ShowEffects::updateChannel(int c, const float* p) {
  ChannelFx& fx = channels_[c];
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
