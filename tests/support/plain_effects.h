// The dry channel mix for tests and benchmarks: aux receive, channel volume, the sends and aux
// sends at their levels; no reverb, delay, compressor or channel effects. Header only; audio or
// test thread.
#pragma once
#include "music/synth_hooks.h"

class PlainEffects final : public SynthEffects {
 public:
  void reset(const RateConstants&) override {
    for (auto& l : levels_) l = ChannelLevels{};
  }
  void setGlobals(const float*) override {}
  void updateChannel(int channel, const float* params) override { levels_[channel] = ChannelLevels::from(params); }
  void processChannel(int channel, float* frames, int n, const MixBuses& buses) override {
    levels_[channel].receive(frames, n, buses);
  }
  void distributeChannel(int channel, const float* frames, int n, MixBuses& buses) override {
    levels_[channel].distribute(frames, n, buses);
  }
  void processSends(MixBuses&, int) override {}
  void processMaster(float*, int) override {}
  void resetChannel(int) override {}
  void resetMaster() override {}

 private:
  ChannelLevels levels_[16] = {};
};
