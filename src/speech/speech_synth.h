// The formant speech synthesizer of music channel 15: a phoneme text cursor paced by the
// channel's notes, frames interpolated once per block, seven resonators shaping the channel's
// own voice output. Called only from the audio thread (the synthesizer engine's block loop).
// Limits: one text cursor; excitation is the left channel of the block; allocates nothing.
#pragma once
#include <cstdint>

#include "speech/speech_tables.h"

namespace speech {

constexpr int kTextSlots = 64;
constexpr int kResonators = 7;
// Per resonator 0-6 its coefficients (a, b, c), then the linear gains of AV, AH, AF, AB.
constexpr int kControlValues = kResonators * 3 + 4;
constexpr int kGainAV = kResonators * 3;
constexpr int kGainAH = kGainAV + 1;
constexpr int kGainAF = kGainAV + 2;
constexpr int kGainAB = kGainAV + 3;

struct Resonator {
  float y1 = 0.0f;
  float y2 = 0.0f;
};

struct OutputResonator {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  float y1 = 0.0f, y2 = 0.0f;
};

// Everything the synthesizer keeps between blocks. Readable for tests and tools.
struct SpeechState {
  float current[kControlValues];  // values in use, ramped sample by sample
  float target[kControlValues];   // values for the end of the current block
  Resonator resonators[kResonators];
  float previousSource;
  const char* texts[kTextSlots];
  float formantScale;
  std::int32_t speed;  // blocks per step, at least 1
  std::uint32_t noiseSeed;
  float noiseState;
  std::int32_t subStep;    // blocks left in the current step
  std::int32_t segment;    // position 0-3 in the phoneme's frame list; 4 reads the text next
  std::int32_t stepsLeft;  // steps left in the current segment
  std::int32_t phoneme;
  std::int32_t lengthFactor;  // 1-99
  float weightStep;
  const char* textStart;
  const char* textPos;
  std::int32_t previousFrame;
  std::int32_t currentFrame;
  std::int32_t waitNoteOn;   // stopped at "!" until a note-on
  std::int32_t waitNoteOff;  // stopped at "_" until a note-off
  float highPass1;
  float highPass2;
  OutputResonator outputResonator;
};

class SpeechSynth {
 public:
  SpeechSynth();

  // Rate constants; call once before reset() and again whenever the sample rate changes.
  void prepareTables(int sampleRate);
  // Everything back to its initial state: tables decoded, filters silent, text slots empty
  // (the cursor runs over an empty text), speed 3, formant scale 1.
  void reset();
  // Copies 64 text slots (null slots stay empty; a null array empties all) and restarts the
  // cursor at slot 0. The texts must outlive their use; they are read, never copied.
  void setTexts(const char* const* slots);
  // Points the slots at another copy of the same texts, keeping the cursor's place: the text in
  // use is found by the address it was selected from (which may belong to another process: the
  // old addresses are only compared, never read).
  void rebindTexts(const char* const* slots);
  void noteOn() { state_.waitNoteOn = 0; }
  void noteOff() { state_.waitNoteOff = 0; }
  // Controllers of channel 15: 4 selects a text (0-62) or the speed (63-127: max(1, value - 63)
  // blocks per step); 5 shifts every formant by 2^((value - 64) / 128). Others do nothing.
  void controller(int number, int value);
  // Once per block before the mix: moves the text cursor and computes the block's targets.
  void controlTick();
  // Once per block over the channel's voices (n interleaved stereo frames, in place): the left
  // sample is the excitation; both sides receive the speech.
  void process(float* channelBuffer, int n);

  const SpeechState& state() const { return state_; }
  const FrameTable& frames() const { return frames_; }

 private:
  void resetFrameState();
  void selectText(const char* text);
  void readPhoneme();
  void startSegment();
  void interpolate();
  void computeTarget(float t);
  void setResonator(int index, float frequency, float bandwidth, float amplitude);
  float noise();

  SpeechState state_;
  FrameTable frames_;
  float bandwidthFactor_ = 0.0f;  // -pi / sample rate
  float angleFactor_ = 0.0f;      // 2 pi / sample rate
};

}  // namespace speech
