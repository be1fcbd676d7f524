// Oscillator modes of the voice. Audio thread; the per-sample loops are split by mode and ring
// flag so the inner loop carries no mode switch.
#include "music/oscillator.h"

#include <cmath>
#include <cstring>
#include "dsp/dsp_math.h"
#include "music/lanes.h"
#include "music/patch_layout.h"

void Oscillator::reset(std::uint32_t seed) {
  phase = 0;
  noiseLow = noiseBand = 0.0f;
  noiseSeed = seed;
}

void Oscillator::updateParameters(const float* p, const RateConstants& rc) {
  mode = dsp::roundInt(p[patch::kOscMode]);
  ringMod = dsp::roundInt(p[patch::kOscRing]);
  offset = (p[patch::kOscTranspose] - 64.0f) + (p[patch::kOscDetune] - 64.0f) / 128.0f;
  volume = p[patch::kOscVolume] / 128.0f;
  // Colour 128 gives 2^32, which wraps to colour 0.
  colour = 2u * dsp::roundWrap(static_cast<double>(p[patch::kOscColour] / 128.0f * 2147483648.0f));
  noiseDamp = 1.0f - std::sqrt(p[patch::kOscColour] / 128.0f);
  updateIncrement(rc);
}

void Oscillator::updateIncrement(const RateConstants& rc) {
  noiseFreq = dsp::expo10((offset + 64.0f) / 128.0f) * rc.rateScale;
  const float inc = dsp::exp2((pitch + offset - 60.0f) / 12.0f) * rc.pitchBase;
  // Below 512 the band-limited shapes would divide by a zero step; above 2^31 is past Nyquist.
  if (!(inc >= static_cast<float>(kMinIncrement))) {
    increment = kMinIncrement;
  } else if (inc >= static_cast<float>(kMaxIncrement)) {
    increment = kMaxIncrement;
  } else {
    increment = dsp::roundWrap(static_cast<double>(inc));
  }
}

namespace {

inline void apply(float& sample, float r, bool ring) {
  if (ring) sample *= r; else sample += r;
}
inline void put(float& sample, float r, bool ring) {
  if (ring) sample *= r; else sample = r;
}

// Four samples at a time on vectors where a block's samples do not depend on each other (saw,
// pulse, sine): the same operations per sample as one by one, each lane taking its own case.
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));

inline F4 ramp4(U4 u) { return __builtin_convertvector((I4)(u >> 9), F4) * (1.0f / 8388608.0f); }

template <bool Ring>
inline void apply4(float* sample, F4 r) {
  F4 s;
  std::memcpy(&s, sample, sizeof s);
  if (Ring) s *= r; else s += r;
  std::memcpy(sample, &s, sizeof s);
}

// The saw's wrap and colour cases of a phase: bit 2 the previous phase below the colour, bit 1
// the phase wrapped, bit 0 the phase below the colour.
struct SawShape {
  std::uint32_t cm;
  float c, v, f, invF, A, B;
  explicit SawShape(const Oscillator& o) {
    // Comparisons use the colour without its low 9 bits, so that "below the colour" is never true
    // when the colour's float value c is 0 (no division by c then).
    cm = o.colour & ~0x1FFu;
    c = dsp::ramp(cm);
    v = o.volume;
    f = dsp::ramp(o.increment);
    invF = 1.0f / f;
    A = -v / (1.0f - c);
    B = c > 0.0f ? v / c : 0.0f;
  }
  float sample(std::uint32_t ph, std::uint32_t inc) const {
    const std::uint32_t prev = ph - inc;
    const int k = ((prev < cm) << 2) | ((ph < inc) << 1) | (ph < cm);
    const float p = dsp::ramp(ph);
    const float x = p - c;
    // The steady cases first: they hold for all but the samples around the wrap and the colour.
    if (k == 0 || k == 6) return v + A * (2.0f * x - f);
    if (k == 5 || k == 1) return v + B * (2.0f * x - f);
    if (k == 2) return v - (A * (1.0f - f) * (2.0f * x + 1.0f - f) + v) * invF;
    if (k == 3) {
      const float t = 1.0f + x - f;
      return v - (A * t * t - B * x * x + v) * invF;
    }
    if (k == 4) {
      const float t = x - f;
      return v + (A * x * x - B * t * t) * invF;
    }
    return v - (B * (1.0f - f) * (2.0f * x + 1.0f - f) + v) * invF;
  }
};

// ColourZero: the colour is 0, so no phase is ever below it (cases 0 and 2 only).
template <bool Ring, bool ColourZero>
void sawChunks(const SawShape& s, std::uint32_t& phase, std::uint32_t inc, float* buf, int n) {
  std::uint32_t ph = phase;
  const U4 offsets = {0u, inc, 2u * inc, 3u * inc};
  const I4 none = {};
  const F4 zero = {};
  for (int i = 0; i + 4 <= n; i += 4) {
    const U4 p4 = ph + offsets;
    // No wrap from the sample before the first to the last, and all of them on one side of the
    // colour: every sample takes the same steady case (1 or 5 below the colour, 0 above).
    const std::uint64_t last = std::uint64_t{ph} + 3u * std::uint64_t{inc};
    if (ph >= inc && last < (std::uint64_t{1} << 32) && (last < s.cm || ph - inc >= s.cm)) {
      const F4 t = 2.0f * (ramp4(p4) - s.c) - s.f;
      apply4<Ring>(buf + i, s.v + (last < s.cm ? s.B : s.A) * t);
      ph += 4u * inc;
      continue;
    }
    const I4 wrapped = p4 < inc;
    const I4 below = ColourZero ? none : p4 < s.cm, prevBelow = ColourZero ? none : (p4 - inc) < s.cm;
    const I4 rise = below & ~wrapped;                     // cases 1 and 5
    const I4 fall = ~below & ~(wrapped ^ prevBelow);      // cases 0 and 6
    const I4 other = ColourZero ? wrapped : ~(rise | fall);
    const F4 x = ramp4(p4) - s.c;
    const F4 t = 2.0f * x - s.f;
    F4 r = ColourZero ? s.v + s.A * t : s.v + (rise ? zero + s.B : zero + s.A) * t;  // the slope picked first
    std::uint64_t halves[2];
    std::memcpy(halves, &other, sizeof halves);
    if ((halves[0] | halves[1]) != 0) {
      // Around the wrap and the colour: every case on every lane, each lane taking its own.
      const I4 k = (prevBelow & 4) | (wrapped & 2) | (below & 1);
      const F4 wrapT = 1.0f + x - s.f, colourT = x - s.f;
      const F4 r2 = s.v - (s.A * (1.0f - s.f) * (2.0f * x + 1.0f - s.f) + s.v) * s.invF;
      const F4 r3 = s.v - (s.A * wrapT * wrapT - s.B * x * x + s.v) * s.invF;
      const F4 r4 = s.v + (s.A * x * x - s.B * colourT * colourT) * s.invF;
      const F4 r7 = s.v - (s.B * (1.0f - s.f) * (2.0f * x + 1.0f - s.f) + s.v) * s.invF;
      r = k == 2 ? r2 : r;
      r = k == 3 ? r3 : r;
      r = k == 4 ? r4 : r;
      r = k == 7 ? r7 : r;
    }
    apply4<Ring>(buf + i, r);
    ph += 4u * inc;
  }
  phase = ph;
}

template <bool Ring>
void renderSaw(Oscillator& o, float* buf, int n) {
  const SawShape s(o);
  std::uint32_t ph = o.phase;
  const std::uint32_t inc = o.increment;
  if (s.cm == 0) sawChunks<Ring, true>(s, ph, inc, buf, n);
  else sawChunks<Ring, false>(s, ph, inc, buf, n);
  for (int i = n & ~3; i < n; ++i) {
    apply(buf[i], s.sample(ph, inc), Ring);
    ph += inc;
  }
  o.phase = ph;
}

template <bool Ring>
void renderPulse(Oscillator& o, float* buf, int n) {
  const std::uint32_t cm = o.colour & ~0x1FFu;
  const float c = dsp::ramp(cm);
  const float v = o.volume;
  const float f = dsp::ramp(o.increment);
  const float vf = v / f;
  const float k1 = 2.0f * c * vf - v;
  const float k2 = (2.0f * c - 2.0f) * vf + v;
  std::uint32_t ph = o.phase;
  const std::uint32_t inc = o.increment;
  const U4 offsets = {0u, inc, 2u * inc, 3u * inc};
  int i = 0;
  const F4 zero = {};
  for (; i + 4 <= n; i += 4) {
    // As the saw's: four samples on one side of the colour, with no wrap, take one level.
    const std::uint64_t last = std::uint64_t{ph} + 3u * std::uint64_t{inc};
    if (ph >= inc && last < (std::uint64_t{1} << 32) && (last < cm || ph - inc >= cm)) {
      apply4<Ring>(buf + i, zero + (last < cm ? v : -v));
      ph += 4u * inc;
      continue;
    }
    const U4 p4 = ph + offsets;
    const I4 prevBelow = (p4 - inc) < cm, wrapped = p4 < inc, below = p4 < cm;
    F4 r = below ? zero + v : zero - v;  // the steady cases 0, 1 and 5
    const I4 steady = ~wrapped & (below | ~prevBelow);
    std::uint64_t halves[2];
    std::memcpy(halves, &steady, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) {
      // Around the wrap and the colour: every case on every lane, each lane taking its own.
      const I4 k = (prevBelow & 4) | (wrapped & 2) | (below & 1);
      const F4 p = ramp4(p4);
      r = zero + k2;  // case 6
      r = ((k == 0) | (k == 7)) ? zero - v : r;
      r = ((k == 5) | (k == 1)) ? zero + v : r;
      r = k == 2 ? zero + k1 : r;
      r = k == 3 ? 2.0f * p * vf - v : r;
      r = k == 4 ? v + 2.0f * (c - p) * vf : r;
    }
    apply4<Ring>(buf + i, r);
    ph += 4u * inc;
  }
  for (; i < n; ++i) {
    const std::uint32_t prev = ph - inc;
    const int k = ((prev < cm) << 2) | ((ph < inc) << 1) | (ph < cm);
    float r;
    if (k == 0 || k == 7) {
      r = -v;
    } else if (k == 5 || k == 1) {
      r = v;
    } else if (k == 2) {
      r = k1;
    } else if (k == 3) {
      r = 2.0f * dsp::ramp(ph) * vf - v;
    } else if (k == 4) {
      r = v + 2.0f * (c - dsp::ramp(ph)) * vf;
    } else {
      r = k2;
    }
    apply(buf[i], r, Ring);
    ph += inc;
  }
  o.phase = ph;
}

template <bool Ring>
void renderSine(Oscillator& o, float* buf, int n) {
  const float v = o.volume;
  std::uint32_t ph = o.phase;
  const std::uint32_t inc = o.increment;
  constexpr float kScale = dsp::kPi / 2147483648.0f;
  const U4 offsets = {0u, inc, 2u * inc, 3u * inc};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    U4 q = ph + offsets + 0x40000000u;
    q = (I4)q < 0 ? ~q : q;
    const F4 y = __builtin_convertvector((I4)(q & 0x7FFFFFFFu), F4) * kScale - 0.5f * dsp::kPi;
    const F4 y2 = y * y;
    apply4<Ring>(buf + i, v * (y * (1.0f + y2 * (-0.16666f + y2 * (0.0083143f - 0.00018542f * y2)))));
    ph += 4u * inc;
  }
  for (; i < n; ++i) {
    std::uint32_t q = ph + 0x40000000u;
    if (q & 0x80000000u) q = ~q;
    const float y = static_cast<float>(q & 0x7FFFFFFFu) * kScale - 0.5f * dsp::kPi;
    apply(buf[i], v * dsp::sinPoly(y), Ring);
    ph += inc;
  }
  o.phase = ph;
}

template <bool Ring>
void renderNoise(Oscillator& o, float* buf, int n) {
  const float v = o.volume, fr = o.noiseFreq, dm = o.noiseDamp;
  float low = o.noiseLow, band = o.noiseBand;
  std::uint32_t seed = o.noiseSeed;
  for (int i = 0; i < n; ++i) {
    seed = dsp::nextRandom(seed);
    const float x = dsp::noiseSample(seed);
    low += fr * band;
    const float h = x - dm * band - low;
    band += fr * h;
    apply(buf[i], v * (dm * (low + h) + band), Ring);
  }
  o.noiseLow = low;
  o.noiseBand = band;
  o.noiseSeed = seed;
  o.phase += o.increment * static_cast<std::uint32_t>(n);
}

template <bool Ring>
inline void put4(float* sample, F4 r) {
  F4 s;
  std::memcpy(&s, sample, sizeof s);
  if (Ring) s *= r; else s = r;
  std::memcpy(sample, &s, sizeof s);
}

// Phase modulation four samples at a time while every argument lies in [0, 4 * 2*pi), where
// dsp::fmodTwoPi is its two exact subtractions; a chunk with an argument outside runs one by one.
template <bool Ring>
void renderPhaseMod(Oscillator& o, float* buf, int n) {
  const float v = o.volume;
  std::uint32_t ph = o.phase;
  const std::uint32_t inc = o.increment;
  const U4 offsets = {0u, inc, 2u * inc, 3u * inc};
  constexpr float kTwoPi = dsp::kTwoPi, kPi = dsp::kPi;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    F4 b;
    std::memcpy(&b, buf + i, sizeof b);
    F4 x = kTwoPi * (1.0f + ramp4(ph + offsets) + 2.0f * b);
    const I4 inside = (x >= 0.0f) & (x < 4.0f * kTwoPi);
    std::uint64_t halves[2];
    std::memcpy(halves, &inside, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) {
      for (int j = i; j < i + 4; ++j) {
        put(buf[j], v * dsp::sinApprox(dsp::kTwoPi * (1.0f + dsp::ramp(ph) + 2.0f * buf[j])), Ring);
        ph += inc;
      }
      continue;
    }
    x = x >= 2.0f * kTwoPi ? x - 2.0f * kTwoPi : x;
    x = x >= kTwoPi ? x - kTwoPi : x;
    F4 y = x <= 1.5f * kPi ? kPi - x : x - kTwoPi;
    y = x <= 0.5f * kPi ? x : y;
    const F4 y2 = y * y;
    put4<Ring>(buf + i, v * (y * (1.0f + y2 * (-0.16666f + y2 * (0.0083143f - 0.00018542f * y2)))));
    ph += 4u * inc;
  }
  for (; i < n; ++i) {
    const float r = v * dsp::sinApprox(dsp::kTwoPi * (1.0f + dsp::ramp(ph) + 2.0f * buf[i]));
    put(buf[i], r, Ring);
    ph += inc;
  }
  o.phase = ph;
}

template <bool Ring>
void renderAux(Oscillator& o, float* buf, int n, const float* aux) {
  const float g = o.volume * 0.6f;
  for (int i = 0; i < n; ++i) put(buf[i], (aux[2 * i] + aux[2 * i + 1]) * g, Ring);
}

template <bool Ring>
void renderMode(Oscillator& o, float* buf, int n, const float* auxA, const float* auxB) {
  switch (o.mode & 7) {
    case 1: renderSaw<Ring>(o, buf, n); break;
    case 2: renderPulse<Ring>(o, buf, n); break;
    case 3: renderSine<Ring>(o, buf, n); break;
    case 4: renderNoise<Ring>(o, buf, n); break;
    case 5: renderPhaseMod<Ring>(o, buf, n); break;
    case 6: if (auxA) renderAux<Ring>(o, buf, n, auxA); break;
    case 7: if (auxB) renderAux<Ring>(o, buf, n, auxB); break;
    default: break;
  }
}

}  // namespace

void Oscillator::render(float* buffer, int n, const float* auxA, const float* auxB) {
  if (ringMod & 1) {
    renderMode<true>(*this, buffer, n, auxA, auxB);
  } else {
    renderMode<false>(*this, buffer, n, auxA, auxB);
  }
}

void Oscillator::applyNoise(float* buffer, int n, const float* values, int stride) {
  if (ringMod & 1) {
    for (int i = 0; i < n; ++i) apply(buffer[i], values[stride * i], true);
  } else {
    for (int i = 0; i < n; ++i) apply(buffer[i], values[stride * i], false);
  }
  phase += increment * static_cast<std::uint32_t>(n);
}

void renderNoiseLanes(Oscillator* const o[kNoiseLanes], float* out, int n) {
  static_assert(kNoiseLanes == kLanes, "one oscillator a lane");
  typedef std::uint32_t Seeds __attribute__((vector_size(16)));
  Lanes v = {}, fr = {}, dm = {}, low = {}, band = {};
  Seeds seed[2] = {};
  for (int l = 0; l < kLanes; ++l) {
    if (o[l] == nullptr) continue;
    v.set(l, o[l]->volume);
    fr.set(l, o[l]->noiseFreq);
    dm.set(l, o[l]->noiseDamp);
    low.set(l, o[l]->noiseLow);
    band.set(l, o[l]->noiseBand);
    seed[l / 4][l % 4] = o[l]->noiseSeed;
  }
  for (int i = 0; i < n; ++i) {
    Lanes x;
    for (int h = 0; h < 2; ++h) {
      seed[h] = seed[h] * 196314165u + 907633515u;  // dsp::nextRandom
      // dsp::noiseSample: the float with the bits (seed >> 9) | 2.0f, minus 3.
      const Seeds bits = (seed[h] >> 9) | 0x40000000u;
      Lanes::Quad f;
      std::memcpy(&f, &bits, sizeof f);
      (h == 0 ? x.lo : x.hi) = f - 3.0f;
    }
    low += fr * band;
    const Lanes hp = x - dm * band - low;
    band += fr * hp;
    (v * (dm * (low + hp) + band)).store(out + kLanes * i);
  }
  for (int l = 0; l < kLanes; ++l) {
    if (o[l] == nullptr) continue;
    o[l]->noiseLow = low.get(l);
    o[l]->noiseBand = band.get(l);
    o[l]->noiseSeed = seed[l / 4][l % 4];
  }
}
