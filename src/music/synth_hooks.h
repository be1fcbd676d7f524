// Call points of the synthesizer engine for the channel/master effects and the speech
// synthesizer, which live in their own modules, and the channel mix levels every effect chain
// shares. Audio thread; implementations never allocate. The engine runs the show's effects and
// speech unless others are attached.
#pragma once
#include "music/patch_layout.h"
#include "music/rate_constants.h"

// The block buses every channel adds into; all interleaved stereo except the two mono sends.
struct MixBuses {
  float* master = nullptr;
  float* reverbSend = nullptr;
  float* delaySend = nullptr;
  float* auxA = nullptr;
  float* auxB = nullptr;
};

class SynthEffects {
 public:
  virtual ~SynthEffects() = default;
  // At synthesizer initialisation: every state, line and position to 0.
  virtual void reset(const RateConstants& rc) = 0;
  // The 22 global settings as floats: reverb 0-3, global delay 4-10, master compressor 13-21.
  virtual void setGlobals(const float* globals) = 0;
  // Every block, for each of the 16 channels: its 29 modulated channel parameters.
  virtual void updateChannel(int channel, const float* params) = 0;
  // The channel chain in place on n stereo frames (aux receive, DC blocker, compressor, bass
  // boost, distortion, chorus). Reads the aux buses, writes nothing but the frames.
  virtual void processChannel(int channel, float* frames, int n, const MixBuses& buses) = 0;
  // Whether the channel's chain reads the aux buses this block (then it must run after the lower
  // channels have sent into them). The engine asks after updateChannel.
  virtual bool readsBuses(int /*channel*/) const { return true; }
  // processChannel for `count` channels that read no bus, in any order among themselves (their
  // states are their own); frames[k] holds channel channels[k].
  virtual void processChannels(const int* channels, float* const* frames, int count, int n, const MixBuses& buses) {
    for (int k = 0; k < count; ++k) processChannel(channels[k], frames[k], n, buses);
  }
  // Adds the processed channel into the sends, aux buses and master.
  virtual void distributeChannel(int channel, const float* frames, int n, MixBuses& buses) = 0;
  // Reverb from the reverb send and global delay from the delay send, added into the master.
  virtual void processSends(MixBuses& buses, int n) = 0;
  // Master compressor, in place on the master.
  virtual void processMaster(float* master, int n) = 0;
  // Last line of defence after a non-finite block: clear one channel's or the master's states.
  virtual void resetChannel(int channel) = 0;
  virtual void resetMaster() = 0;
};

class SynthSpeech {
 public:
  virtual ~SynthSpeech() = default;
  virtual void reset(const RateConstants& rc) = 0;     // prepares its tables too
  virtual void setTexts(const char* const* slots) = 0;  // 64 slots, null = empty
  virtual void noteOn(int note, int velocity) = 0;
  virtual void noteOff() = 0;
  virtual void controller(int number, int value) = 0;  // controllers 1-7 of channel 15
  virtual void controlTick() = 0;
  // Channel 15's summed voices in, speech out, in place on n stereo frames.
  virtual void process(float* frames, int n) = 0;
};

// A channel's mix levels from its parameters: volume, the reverb and delay sends (scaled by the
// volume), the aux sends and receives.
struct ChannelLevels {
  float volume, reverbSend, delaySend, auxASend, auxBSend, auxAReceive, auxBReceive;
  static ChannelLevels from(const float* params);
  // Adds the aux buses into n stereo frames by the receive levels.
  void receive(float* frames, int n, const MixBuses& buses) const;
  // Adds n processed stereo frames into the sends, the aux buses and the master.
  void distribute(const float* frames, int n, MixBuses& buses) const;
};
