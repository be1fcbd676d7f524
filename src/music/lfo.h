// Block-rate LFO: saw, triangle, square, sine, sample-and-hold; key sync and one-shot.
// Audio thread; ticked once per block.
#pragma once
#include <cstdint>

struct Lfo {
  float output = 0.0f;
  int waveform = 0, keySync = 0, oneShot = 0;
  std::uint32_t rate = 0, phase = 0, startPhase = 0;
  float scale = 0.0f, offset = 0.0f;
  std::uint32_t randomSeed = 0, lastPhase = 0;

  void reset();
  // p: waveform, key sync, one-shot, rate, start phase, polarity, amplify.
  void updateParameters(const float* p);
  void keySyncAtNote();
  void tick();
};
