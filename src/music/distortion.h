// Distortion stage of the voice (mono) and of the channel chain (interleaved stereo): overdrive,
// clip, bit crusher, decimator and filter modes. Audio thread. Unused filter modes copy.
#pragma once
#include <cstdint>
#include "music/filter.h"

struct Distortion {
  int mode = 0;
  float inputGain = 1.0f, outGain = 0.0f, bias = 0.0f, crushScale = 0.0f;
  std::int32_t crushStep = 1, crushMask = 0;
  std::uint32_t holdPhase = 0, holdRate = 0;
  float holdLeft = 0.0f, holdRight = 0.0f;
  Filter filters[2];

  void reset();
  // p: mode, input gain, parameter 1, parameter 2.
  void updateParameters(const float* p, float rateScale);
  void processMono(float* buffer, int n);
  void processStereo(float* frames, int n);  // n interleaved stereo frames
};
