// Rate constants of the synthesizer, computed once from the sample rate and shared by every
// module. Written at initialisation, read on the audio thread. Block sizes above 280 are clamped.
#pragma once
#include <cmath>

#include "core/show_constants.h"

constexpr int kMaxBlock = 280;

struct RateConstants {
  int sampleRate = show::kSampleRate;
  int blockSize = 128;          // frames per control block: 128 at 44 100 Hz
  float blockInverse = 1.0f / 128.0f;
  float pitchBase = 0.0f;       // u32 phase increment per sample of pitch 60 (130.81 Hz)
  float rateScale = 1.0f;       // 44 100 / sample rate
  float shelfSin = 0.0f, shelfCos = 1.0f;  // of 2*pi*150/sr, for the bass shelf
  float dcPole = 0.0f;          // 1 - 126/sr

  static RateConstants forSampleRate(int sampleRate) {
    RateConstants r;
    constexpr double kShowRate = show::kSampleRate;
    r.sampleRate = sampleRate > 0 ? sampleRate : show::kSampleRate;
    const double sr = sampleRate > 0 ? sampleRate : show::kSampleRate;
    int block = static_cast<int>(std::nearbyint(sr * 128.0 / kShowRate + 0.5));
    if (block < 1) block = 1;
    if (block > kMaxBlock) block = kMaxBlock;
    r.blockSize = block;
    r.blockInverse = 1.0f / static_cast<float>(block);
    r.pitchBase = static_cast<float>(261.62558 * 2147483648.0 / sr);
    r.rateScale = static_cast<float>(kShowRate / sr);
    const double w = 2.0 * 3.14159265358979323846 * 150.0 / sr;
    r.shelfSin = static_cast<float>(std::sin(w));
    r.shelfCos = static_cast<float>(std::cos(w));
    r.dcPole = static_cast<float>(1.0 - 126.0 / sr);
    return r;
  }
};
