// The voice and effect filter: a twice-oversampled state-variable filter (modes 1-5: low, band,
// high, notch, all) and a four-pole ladder (6 low, 7 high). Audio thread. Modes 8+ wrap modulo 8.
#pragma once

// sqrt(2): beyond it the ladder's cubic stops limiting, so the stages are clamped there. Out of
// line so that the vector kernels see a run-time value and clamp with one min/max instruction.
float ladderLimit();

struct Filter {
  int mode = 0;
  float freq = 0.0f, damp = 1.0f;
  float ladderK = 0.0f, ladderP = 0.0f, ladderQ = 0.0f;
  float low = 0.0f, band = 0.0f;
  float ladderIn = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f, b4 = 0.0f;
  int stride = 1;  // in elements: 1 for a mono block, 2 for one side of interleaved stereo

  void reset();
  void updateParameters(float pMode, float pCutoff, float pResonance, float rateScale);
  // Reads n samples from in and writes n to out, both with the stride (in == out is fine).
  void process(const float* in, float* out, int n);
};
