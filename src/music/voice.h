// A synthesizer voice: three oscillators, two filters, two envelopes, two LFOs, distortion and a
// DC blocker. Control values change once per block; renderInto runs the per-sample paths.
// Audio thread. Never allocates.
#pragma once
#include <cstdint>
#include "music/dc_blocker.h"
#include "music/distortion.h"
#include "music/envelope.h"
#include "music/filter.h"
#include "music/lfo.h"
#include "music/oscillator.h"
#include "music/patch_layout.h"
#include "music/rate_constants.h"

// Block buffers a voice renders through; owned by the engine.
struct VoiceScratch {
  float a[kMaxBlock] = {};
  float b[kMaxBlock] = {};
  const float* auxA = nullptr;  // interleaved stereo aux buses of this block
  const float* auxB = nullptr;
};

class Voice {
 public:
  std::int32_t note = 0;
  float velocity = 0.0f;
  std::int32_t gate = 0;
  float amplitude = 0.0f;
  float amplitudeStep = 0.0f;
  float transpose = 0.0f;
  std::int32_t routing = 0;
  float panLeft = 0.0f, panRight = 0.0f;
  float gain1 = 1.0f, gain2 = 1.0f;
  std::int32_t noteStartMode = 0;
  Oscillator osc[3];
  Filter filter[2];
  Envelope env[2];
  Lfo lfo[2];
  Distortion distortion;
  DcBlocker dcBlocker;

  // Initial state: everything silent, modules reset (initialisation and all sound off).
  void reset();
  void updateParameters(const float* p, const RateConstants& rc);
  void startNote(int noteNumber, int noteVelocity, const RateConstants& rc);
  void release() { gate = 0; }
  void controlTick(const RateConstants& rc);
  // Adds the voice's block into the interleaved stereo channel buffer. Returns false, adding
  // nothing, when the block came out non-finite (the caller then resets the voice).
  bool renderInto(float* channel, int n, VoiceScratch& scratch, const RateConstants& rc);

  // The same render in stages, so the engine can run the filters of several voices together:
  // oscillators onto a cleared block; the filters by routing (scratch: n floats); distortion and
  // DC blocker, returning false when the block is non-finite; the amplitude ramp in place; the
  // panning into the channel.
  // noise[k], when not null, holds oscillator k's noise values already computed (stride
  // kNoiseLanes; see renderNoiseLanes).
  void renderOscillators(float* a, int n, const float* auxA, const float* auxB, const float* const* noise = nullptr);
  void renderFilters(float* a, float* scratch, int n);
  bool renderShaping(float* a, int n, const RateConstants& rc);
  void applyAmplitude(float* a, int n);
  void mixInto(float* channel, const float* a, int n) const;
  // The slowest filter kernel the voice runs: 2 a ladder, 1 a state-variable filter, 0 none.
  int filterCost() const;
  // An oscillator in aux-input mode: the voice must render after the lower channels.
  bool readsAuxBus() const {
    for (const auto& o : osc)
      if ((o.mode & 7) >= 6) return true;
    return false;
  }

 private:
  // The parameters and oscillator pitch of the last control step (updateParameters skips the
  // modules whose inputs did not change).
  bool paramsKnown_ = false;
  float lastPitch_ = 0.0f;
  float lastParams_[kVoiceParamCount] = {};
};
