// The synthesizer engine: 64 voices over 16 channels, the patch bank with its modulation matrix,
// channel messages, voice allocation and the 128-frame block loop with buses and master
// equaliser. Audio feeder thread only (initialise/setGlobals/setTexts before playback or under
// the audio lock). Nothing is allocated after construction. A copy of the engine is a copy of its
// whole state: it renders on sample for sample as the original would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/effects_master_eq.h"
#include "music/filter_lanes.h"
#include "music/rate_constants.h"
#include "music/show_effects.h"
#include "music/speech_hook.h"
#include "music/synth_hooks.h"
#include "music/voice.h"

class Synth {
 public:
  static constexpr int kVoiceCount = 64;
  static constexpr int kChannelCount = 16;

  // Checks a patch bank before use: "" when every program offset and modulation count stays
  // inside the bank, otherwise a message naming what is wrong and where.
  static std::string checkPatchBank(const std::uint8_t* bank, std::size_t size);
  void initialise(const std::uint8_t* patchBank, std::size_t patchBankSize, int sampleRate);
  void setGlobals(const std::uint8_t* bytes);          // the 22 global-setting bytes
  void setTexts(const char* const* slots);             // 64 speech text slots (null = empty)
  void processEvents(const std::uint8_t* bytes);       // a kEventEnd-terminated message buffer
  void renderFrames(float* left, int count, float* right, int add);

  // Attach other channel/master effects or another speech synthesizer (null: the show's own,
  // which the engine holds and runs by default).
  void setEffects(SynthEffects* effects);
  void setSpeech(SynthSpeech* speech);

  // The state as bytes for the snapshot cache, and back. The bytes are this build's layout and
  // hold the song pointers (patch bank, speech texts) of the process that saved them: restore
  // only bytes of the same build, then rebindSong to the song in hand. Only an engine running its
  // own effects and speech is saved. loadState refuses bytes of another size.
  void saveState(std::vector<std::uint8_t>* bytes) const;
  bool loadState(const std::uint8_t* bytes, std::size_t size);
  // Points the state at another copy of the same patch bank and speech texts (256 slots).
  void rebindSong(const std::uint8_t* patchBank, const char* const* texts);

  // Read-only views for tests and meters.
  int voiceOwner(int v) const { return voiceChannel_[v]; }
  std::uint32_t voiceAge(int v) const { return voiceAge_[v]; }
  const Voice& voice(int v) const { return voices_[v]; }
  int program(int channel) const { return channelState_[channel][0]; }
  int controller(int channel, int number) const { return channelState_[channel][number]; }
  int programCount() const { return programCount_; }
  const RateConstants& rates() const { return rc_; }

 private:
  const std::uint8_t* programData(int program) const;
  void handleMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2);
  void noteOn(int channel, int note, int velocity);
  void noteOff(int channel, int note);
  int allocateVoice(int channel, int limit) const;
  float modulationSource(int voice, int channel, int source) const;
  void modulateVoice(int v);
  void modulateChannel(int c);
  void computeBlock();
  void renderVoices(const int* list, int count, int n);
  void renderChannel(int c, int n, bool auxVoices);
  void renderVoiceGroup(const int* group, int size, int n);
  void renderLadderAndSvfGroups(const int* a, int sizeA, const int (*b)[kLanes], const int* sizeB, int setsB, int n);
  void renderVoiceGroups(const int* const group[], const int size[], int count, int n);
  bool secondFilters(const int* group, int size, Filter* f2[kLanes], LaneMask* serial);
  bool secondFilterLanes(const int* group, int size, Filter* f2[kLanes], const float* in, const float* y1, float* out,
                         int n);
  void mixFilterLanes(const int* group, int size, float* y1, const float* y2, int n);
  void batchNoise(const int* list, int count, int n);
  void renderGroupOscillators(const int* group, int size, int n);
  void groupToLanes(const int* group, int size, int n, float* lanes, Filter* f1[kLanes]);
  void shapeLanes(const int* group, int size, int n, float* lanes);
  void distortLanes(const int* group, int size, int n, float* lanes);

  // Patch bank and rates.
  const std::uint8_t* patchBank_ = nullptr;
  std::size_t patchBankSize_ = 0;
  int programCount_ = 0;
  int sampleRate_ = 0;
  RateConstants rc_;
  bool ready_ = false;

  // Event and allocation state.
  std::uint32_t runningStatus_ = 0;
  std::uint32_t noteCounter_ = 0;
  std::int32_t voiceChannel_[kVoiceCount] = {};
  std::uint32_t voiceAge_[kVoiceCount] = {};
  std::int32_t lastVoice_[kChannelCount] = {};
  std::uint32_t blockLeft_ = 0;
  std::uint8_t channelState_[kChannelCount][8] = {};

  float voiceParams_[kVoiceCount][kVoiceParamCount] = {};
  Voice voices_[kVoiceCount];
  float channelParams_[kChannelCount][kChannelParamCount] = {};
  float globalParams_[kGlobalParamCount] = {};

  // Master DC blocker and equaliser.
  StereoDcBlocker masterDc_;
  MasterEqualiser masterEq_{};

  // Block buffers.
  VoiceScratch scratch_;
  float channelBuffers_[kChannelCount][2 * kMaxBlock] = {};
  float reverbSend_[kMaxBlock] = {};
  float delaySend_[kMaxBlock] = {};
  float master_[2 * kMaxBlock] = {};
  float auxA_[2 * kMaxBlock] = {};
  float auxB_[2 * kMaxBlock] = {};

  // Per-voice blocks of this block's voices (after the amplitude ramp), and lane buffers for grouped filters (frame i of
  // lane l at [kLanes * i + l]).
  float voiceBlock_[kVoiceCount][kMaxBlock] = {};
  bool voiceOk_[kVoiceCount] = {};
  alignas(32) float noiseValues_[3][kNoiseLanes * kMaxBlock] = {};
  bool noiseBatched_ = false;
  const float* noiseRows_[kVoiceCount][3] = {};
  alignas(32) float laneIn_[kLanes * kMaxBlock] = {};
  float spareBlock_[kMaxBlock] = {};
  alignas(32) float laneA_[kLanes * kMaxBlock] = {};
  alignas(32) float laneB_[kLanes * kMaxBlock] = {};
  alignas(32) float laneC_[kLanes * kMaxBlock] = {};
  alignas(32) float laneD_[kLanes * kMaxBlock] = {};
  alignas(32) float laneE_[kLanes * kMaxBlock] = {};
  alignas(32) float laneF_[kLanes * kMaxBlock] = {};
  alignas(32) float laneG_[kLanes * kMaxBlock] = {};
  Filter spareFilters_[2];

  ShowEffects showEffects_;
  SpeechHook showSpeech_;
  // Attached effects and speech; null: the engine's own, so that a copy of the engine runs its
  // own copies of them (attached ones are shared by copies, not copied).
  SynthEffects* effects_ = nullptr;
  SynthSpeech* speech_ = nullptr;
  SynthEffects* effectsHook() { return effects_ ? effects_ : &showEffects_; }
  SynthSpeech* speechHook() { return speech_ ? speech_ : &showSpeech_; }
};
