// Distortion modes, mono (voice) and stereo (channel chain). Audio thread.
#include "music/distortion.h"

#include <cmath>
#include "dsp/dsp_math.h"
#include "music/atan_lanes.h"
#include "music/lanes.h"
#include "music/patch_layout.h"

void Distortion::reset() {
  holdPhase = 0;
  holdLeft = holdRight = 0.0f;
  filters[0].reset();
  filters[1].reset();
}

void Distortion::updateParameters(const float* p, float rateScale) {
  mode = dsp::roundInt(p[patch::kDistMode]);
  inputGain = dsp::exp2((p[patch::kDistGain] - 32.0f) / 16.0f);
  switch (mode & 15) {
    case 1:
      outGain = (p[patch::kDistParam1] / 128.0f) / std::atan(inputGain);
      bias = 2.0f * (p[patch::kDistParam2] - 64.0f) / 128.0f * inputGain;
      break;
    case 2:
      outGain = p[patch::kDistParam1] / 128.0f;
      bias = 2.0f * (p[patch::kDistParam2] - 64.0f) / 128.0f * inputGain;
      break;
    case 3: {
      const float steps = 256.0f * p[patch::kDistParam1] + 1.0f;
      crushStep = dsp::roundInt(steps);
      crushScale = inputGain * 32768.0f / steps;
      crushMask = dsp::roundInt(p[patch::kDistParam2]) * 512;
      break;
    }
    case 4:
      // Rate 128 gives 2^32, which wraps to 0: the hold then follows every sample.
      holdRate = 2u * dsp::roundWrap(static_cast<double>(dsp::expo10(p[patch::kDistParam1] / 128.0f) * 2147483648.0f));
      break;
    case 0:
      break;
    default:
      filters[0].updateParameters(p[patch::kDistMode] - 4.0f, p[patch::kDistParam1], p[patch::kDistParam2], rateScale);
      filters[1].updateParameters(p[patch::kDistMode] - 4.0f, p[patch::kDistParam1], p[patch::kDistParam2], rateScale);
      break;
  }
}

namespace {
inline float crush(float x, float scale, std::int32_t step, std::int32_t mask) {
  // Clamp before converting: a loud input times the scale overflows a 32-bit integer.
  float r = std::nearbyint(x * scale) * static_cast<float>(step);
  if (!(r > -32767.0f)) r = -32767.0f;  // also catches NaN
  if (r > 32767.0f) r = 32767.0f;
  const std::int32_t k = static_cast<std::int32_t>(r) ^ mask;
  return static_cast<float>(k) * (1.0f / 32768.0f);
}
inline float clip1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// Overdrive (mode 1) or clip (mode 2) in place on count values, eight at a time on lanes (the
// values do not depend on each other): dsp::atanApprox with both of its branches, each value
// taking its own, and clip1 as two picks; the rest one by one.
template <int Mode>
void shapeValues(float* b, int count, float gain, float bias, float outGain) {
  const Lanes one = Lanes::splat(1.0f), minusOne = Lanes::splat(-1.0f);
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const Lanes u = Lanes::load(b + i) * gain + bias;
    Lanes r;
    if (Mode == 1) {
      r = atanApproxLanes(u);
    } else {
      r = select(u < minusOne, minusOne, select(u > one, one, u));
    }
    (r * outGain).store(b + i);
  }
  for (; i < count; ++i) {
    const float u = b[i] * gain + bias;
    b[i] = (Mode == 1 ? dsp::atanApprox(u) : clip1(u)) * outGain;
  }
}
}  // namespace

void Distortion::processMono(float* b, int n) {
  switch (mode & 15) {
    case 1: shapeValues<1>(b, n, inputGain, bias, outGain); break;
    case 2: shapeValues<2>(b, n, inputGain, bias, outGain); break;
    case 3:
      for (int i = 0; i < n; ++i) b[i] = crush(b[i], crushScale, crushStep, crushMask);
      break;
    case 4:
      for (int i = 0; i < n; ++i) {
        const std::uint32_t before = holdPhase;
        holdPhase += holdRate;
        if (holdPhase <= before) holdLeft = b[i];  // wrapped, or rate 0: every sample
        b[i] = holdLeft;
      }
      break;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11:
      filters[0].stride = 1;
      filters[0].process(b, b, n);
      break;
    default:
      break;
  }
}

void Distortion::processStereo(float* fr, int n) {
  switch (mode & 15) {
    case 1: shapeValues<1>(fr, 2 * n, inputGain, bias, outGain); break;
    case 2: shapeValues<2>(fr, 2 * n, inputGain, bias, outGain); break;
    case 3:
      for (int i = 0; i < 2 * n; ++i) fr[i] = crush(fr[i], crushScale, crushStep, crushMask);
      break;
    case 4:
      for (int i = 0; i < n; ++i) {
        const std::uint32_t before = holdPhase;
        holdPhase += holdRate;
        if (holdPhase <= before) {
          holdLeft = fr[2 * i];
          holdRight = fr[2 * i + 1];
        }
        fr[2 * i] = holdLeft;
        fr[2 * i + 1] = holdRight;
      }
      break;
    case 5: case 6: case 7: case 8: case 9:
      filters[0].stride = 2;
      filters[1].stride = 2;
      filters[0].process(fr, fr, n);
      filters[1].process(fr + 1, fr + 1, n);
      break;
    default:
      break;
  }
}
