// Shared single-precision helpers of the synthesizer and the speech engine: the approximated math
// functions, phase ramps, the noise generator and the safe float-to-integer conversions. Audio
// thread; header only.
// sinApprox is accurate to about 1e-4 over one period; atanApprox to about 1e-5.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// Denormal guard: added inside feedback paths so their states never become subnormal.
constexpr float kEpsilon = 3.814697265625e-6f;  // 2^-18

inline float exp2(float x) { return std::exp2(x); }
inline float pow(float a, float b) { return std::pow(a, b); }
inline float expo10(float x) { return std::exp2(10.0f * (x - 1.0f)); }
inline float expo11(float x) { return std::exp2(11.0f * (x - 1.0f)); }

inline float sinPoly(float y) {
  const float y2 = y * y;
  return y * (1.0f + y2 * (-0.16666f + y2 * (0.0083143f - 0.00018542f * y2)));
}

// Sine of any argument. A negative remainder is moved up by 2*pi so that the fold below always
// sees [0, 2*pi); passed through unchanged it would reach the polynomial far outside its range.
inline float sinApprox(float x) {
  float r = std::fmod(x, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  float y;
  if (r <= 0.5f * kPi) {
    y = r;
  } else if (r <= 1.5f * kPi) {
    y = kPi - r;
  } else {
    y = r - kTwoPi;
  }
  return sinPoly(y);
}

inline float atanApprox(float x) {
  const float a = std::fabs(x);
  const float s = x < 0.0f ? -1.0f : 1.0f;
  const float a2 = a * a;
  if (a < 1.0f) return s * a * (1.0f + 0.43157974f * a2) / (1.0f + a2 * (0.76443945f + 0.05831938f * a2));
  return s * (0.5f * kPi - a * (a2 + 0.431597974f) / (a2 * a2 + 0.76443945f * a2 + 0.05831938f));
}

// A u32 phase as a float in [0, 1) from its top 23 bits.
inline float ramp(std::uint32_t u) { return static_cast<float>(u >> 9) * (1.0f / 8388608.0f); }

inline std::uint32_t nextRandom(std::uint32_t seed) { return seed * 196314165u + 907633515u; }

// Uniform noise in [-1, 1) from a generator state: the float with the bits (seed >> 9) | 2.0f.
inline float noiseSample(std::uint32_t seed) {
  const std::uint32_t bits = (seed >> 9) | 0x40000000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 3.0f;
}

// True when none of the n floats is infinite or NaN (reads the exponent bits, so the loop runs on
// vectors; it never raises a floating-point flag).
inline bool allFinite(const float* b, int n) {
  std::uint32_t bad = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t u;
    std::memcpy(&u, b + i, sizeof u);
    bad |= (u & 0x7F800000u) == 0x7F800000u;
  }
  return bad == 0;
}

// Round to nearest, ties to even, to a 64-bit integer, then wrap to 32 bits: 2^32 becomes 0,
// -1 becomes 0xFFFFFFFF. Non-finite and enormous inputs give 0 instead of undefined behaviour.
inline std::uint32_t roundWrap(double x) {
  const double r = std::nearbyint(x);
  if (!(r > -9.0e18 && r < 9.0e18)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(r));
}

// Round to nearest, ties to even, to a small integer (modes, flags); out of range clamps.
inline int roundInt(float x) {
  const float r = std::nearbyint(x);
  if (!(r > -1.0e9f && r < 1.0e9f)) return 0;
  return static_cast<int>(r);
}

}  // namespace dsp
