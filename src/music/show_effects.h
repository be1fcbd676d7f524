// The show's channel chains and master effects behind the synthesizer's effect call points:
// per channel aux receive, DC blocker, compressor, bass boost, distortion, DC blocker, chorus and
// the sends; on the master the reverb, the global delay and the master compressor.
// Audio thread; every line lives inside the object (about 2.4 MB), nothing allocates.
#pragma once
#include "music/dc_blocker.h"
#include "music/distortion.h"
#include "music/effects_bass_boost.h"
#include "music/effects_compressor.h"
#include "music/effects_mod_delay.h"
#include "music/effects_reverb.h"
#include "music/lanes.h"
#include "music/synth_hooks.h"

class ShowEffects final : public SynthEffects {
 public:
  void reset(const RateConstants& rc) override;
  void setGlobals(const float* globals) override;
  void updateChannel(int channel, const float* params) override;
  void processChannel(int channel, float* frames, int n, const MixBuses& buses) override;
  bool readsBuses(int channel) const override;
  // The chains stage by stage, the DC blockers of up to kLaneChannels channels side by side.
  void processChannels(const int* channels, float* const* frames, int count, int n, const MixBuses& buses) override;
  void distributeChannel(int channel, const float* frames, int n, MixBuses& buses) override;
  void processSends(MixBuses& buses, int n) override;
  void processMaster(float* master, int n) override;
  void resetChannel(int channel) override;
  void resetMaster() override;

 private:
  struct ChannelFx : ChannelLevels {
    int effectOrder = 0;
    StereoDcBlocker dcBlocker1;
    BassBoost boost;
    Distortion distortion;
    StereoDcBlocker dcBlocker2;
    Chorus chorus;
    Compressor compressor;
    bool paramsKnown = false;
    float lastParams[kChannelParamCount] = {};
  };
  void resetChain(ChannelFx& fx);
  static constexpr int kLaneChannels = 8;
  // Both sides of up to kLaneChannels channels through one of their DC blockers.
  void dcBlockLanes(StereoDcBlocker* const* blockers, float* const* frames, int count, int n);

  RateConstants rc_;
  ChannelFx channels_[16];
  Reverb reverb_;
  GlobalDelay delay_;
  Compressor masterCompressor_;
  float globals_[kGlobalParamCount] = {};
  bool haveGlobals_ = false;
  float spareFrames_[2 * kMaxBlock] = {};
};

