// State-variable and ladder filter kernels. Audio thread.
#include "music/filter.h"

#include "dsp/dsp_math.h"

namespace {
// Filters a block of samples with the kernel picked by the low three bits of the mode.
// updateParameters sets the coefficients of that kernel's family alone, so a mode change has to go
// through it before process runs. The state variable kernel works on local copies of its state and
// writes them back after the block; the ladder updates the filter on each pass.
constexpr float kSqrt2 = 1.41421356f;
}

float ladderLimit() { return kSqrt2; }

void Filter::reset() {
  // Mode and coefficients survive a reset, but stride returns to 1, so an interleaved user must
  // set it again afterwards.
  low = band = 0.0f;
  ladderIn = b1 = b2 = b3 = b4 = 0.0f;
  stride = 1;
}

void Filter::updateParameters(float pMode, float pCutoff, float pResonance, float rateScale) {
  mode = dsp::roundInt(pMode);
  const float F = dsp::expo10(pCutoff / 128.0f) * rateScale;
  if ((mode & 7) < 6) {
    freq = F;
    damp = 1.0f - pResonance / 128.0f;
  } else {
    const float g = F / 4.0f;
    ladderP = g + 0.8f * g * (1.0f - g);
    // With K = 1 - 2P each stage has unity gain for a constant input: g = 0.25 gives P = 0.4 and K
    // = 0.2, and 2P / (1 - K) = 1.
    ladderK = 1.0f - 2.0f * ladderP;
    const float u = 1.0f - g;
    ladderQ = 4.0f * (pResonance / 128.0f) * (1.0f + 0.5f * u * (g + 5.6f * u * u));
  }
}

namespace {

template <int Mode>
void svf(Filter& f, const float* in, float* out, int n) {
  constexpr float e = dsp::kEpsilon;
  const int s = f.stride;
  const float fr = f.freq, dm = f.damp;
  float low = f.low, band = f.band;
  for (int i = 0; i < n; ++i) {
    const float X = in[i * s] + e;
    low += fr * band - e;
    float h = X - dm * band - low;
    band += fr * h;
    low += fr * band;
    h = X - dm * band - low;
    band += fr * h;
    float y;
    if (Mode == 1) y = low;
    else if (Mode == 2) y = band;
    else if (Mode == 3) y = h;
    else if (Mode == 4) y = h + low;
    else y = h + band + low;
    out[i * s] = y;
  }
  f.low = low;
  f.band = band;
}

inline float ladderPass(Filter& f, float x) {
  constexpr float e = dsp::kEpsilon;
  const float P = f.ladderP, K = f.ladderK;
  const float in = x + e - f.ladderQ * f.b4;
  const float n1 = (in + f.ladderIn) * P + f.b1 * K;
  const float n2 = (n1 + f.b1) * P + f.b2 * K;
  const float n3 = (n2 + f.b2) * P + f.b3 * K;
  float n4 = (n3 + f.b3) * P + f.b4 * K;
  // The cubic limits only inside +-sqrt(2); beyond it it grows without bound.
  if (n4 > kSqrt2) n4 = kSqrt2;
  else if (n4 < -kSqrt2) n4 = -kSqrt2;
  // At the clamp the cubic gives 1.4142 - 0.4714 = 0.9428, which bounds the fed-back b4.
  n4 = n4 - 0.16666667f * n4 * n4 * n4 - e;
  f.b1 = n1;
  f.b2 = n2;
  f.b3 = n3;
  f.b4 = n4;
  f.ladderIn = x;
  return n4;
}

template <bool High>
void ladder(Filter& f, const float* in, float* out, int n) {
  const int s = f.stride;
  for (int i = 0; i < n; ++i) {
    const float x = in[i * s];
    // This result is dropped, but the state it leaves is what the second pass continues from.
    ladderPass(f, x);
    const float b4 = ladderPass(f, x);
    out[i * s] = High ? x - b4 : b4;
  }
}

}  // namespace

void Filter::process(const float* in, float* out, int n) {
  switch (mode & 7) {
    case 1: svf<1>(*this, in, out, n); break;
    case 2: svf<2>(*this, in, out, n); break;
    case 3: svf<3>(*this, in, out, n); break;
    case 4: svf<4>(*this, in, out, n); break;
    case 5: svf<5>(*this, in, out, n); break;
    case 6: ladder<false>(*this, in, out, n); break;
    case 7: ladder<true>(*this, in, out, n); break;
    default:
      if (in != out) for (int i = 0; i < n; ++i) out[i * stride] = in[i * stride];
      break;
  }
}
