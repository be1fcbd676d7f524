// One voice oscillator: band-limited triangle/saw and pulse, sine, filtered noise, phase
// modulation and aux-bus input, rendered per sample onto a mono block. Audio thread.
// The increment is kept in [512, 2^31] (above 2^31 the pitch would fold back past Nyquist).
#pragma once
#include <cstdint>
#include "music/rate_constants.h"

struct Oscillator {
  int mode = 0;
  int ringMod = 0;
  std::uint32_t phase = 0;
  std::uint32_t increment = 512;
  std::uint32_t colour = 0;  // colour as a fraction of 2^32
  float noiseFreq = 0.0f, noiseDamp = 0.0f;
  std::uint32_t noiseSeed = 0;
  float volume = 0.0f;
  float noiseLow = 0.0f, noiseBand = 0.0f;
  float pitch = 0.0f;   // note + voice transpose
  float offset = 0.0f;  // oscillator transpose and detune, semitones

  static constexpr std::uint32_t kMinIncrement = 512;
  static constexpr std::uint32_t kMaxIncrement = 0x80000000u;

  void reset(std::uint32_t seed);
  // p: mode, ring flag, transpose, detune, colour, volume (0..128 floats).
  void updateParameters(const float* p, const RateConstants& rc);
  void updateIncrement(const RateConstants& rc);
  // auxA/auxB: interleaved stereo aux buses of the same block (read by modes 6 and 7).
  void render(float* buffer, int n, const float* auxA, const float* auxB);
  // The noise mode with its n output values already computed (by renderNoiseLanes), taken from
  // values[stride * i]: added or ring-multiplied like render, the phase advanced the same way.
  void applyNoise(float* buffer, int n, const float* values, int stride);
};

// The filtered noise of eight oscillators side by side (one per lane; null lanes give zeros):
// out[kNoiseLanes * i + l] is lane l's value at frame i, each computed as render computes it; the
// noise states advance, the phases do not (applyNoise does that).
constexpr int kNoiseLanes = 8;
void renderNoiseLanes(Oscillator* const o[kNoiseLanes], float* out, int n);
