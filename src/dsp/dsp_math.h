// Shared single-precision helpers of the synthesizer and the speech engine: the approximated math
// functions, phase ramps, the noise generator and the safe float-to-integer conversions. Audio
// thread; header only.
// sinApprox is accurate to about 1e-4 over one period; atanApprox to about 1e-5. exp2 is our own
// so that the synthesizer gives the same samples on every C runtime (see below).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// Denormal guard: added inside feedback paths so their states never become subnormal.
constexpr float kEpsilon = 3.814697265625e-6f;  // 2^-18

// 2^x in single precision, the same bits on every C runtime: the C runtimes' exp2f differ in the
// last bit for about one input in 6000 (Debian's glibc and mingw-w64's do), enough to move
// oscillator phases and with them samples. Computed in double: x = k/32 + r with |r| <= 1/64,
// 2^x = 2^(k div 32) * 2^((k mod 32)/32) * 2^r, the 32 powers correctly rounded, 2^r by the cubic
// 1 + c1 r + c2 r^2 + c3 r^3 that is the minimax fit of relative error (1.69 * 2^-34) on
// [-1/64, 1/64], then rounded once to float. Over every float with |x| < 126 this gives exactly
// what glibc's exp2f gives (checked exhaustively), so the Linux build's sound is unchanged.
// Beyond that range (and for NaN) the C runtime's exp2f answers.
namespace detail {
// clang-format off
constexpr double kExp2Table[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};
// clang-format on
constexpr double kExp2C1 = 0x1.62e42ff0c52d1p-1, kExp2C2 = 0x1.ebfce50fa830cp-3, kExp2C3 = 0x1.c6af84b7d62e3p-5;
}  // namespace detail

inline float exp2(float x) {
  if (!(std::fabs(x) < 126.0f)) return std::exp2(x);
  const double xd = x;
  const double kd = std::nearbyint(xd * 32.0);
  const double r = xd - kd * (1.0 / 32.0);  // exact in double
  const long long k = static_cast<long long>(kd);
  const double scale = std::ldexp(detail::kExp2Table[k & 31], static_cast<int>(k >> 5));
  const double p = 1.0 + r * detail::kExp2C1 + (r * r) * (detail::kExp2C2 + r * detail::kExp2C3);
  return static_cast<float>(p * scale);
}
inline float pow(float a, float b) { return std::pow(a, b); }
inline float expo10(float x) { return exp2(10.0f * (x - 1.0f)); }
inline float expo11(float x) { return exp2(11.0f * (x - 1.0f)); }

inline float sinPoly(float y) {
  const float y2 = y * y;
  return y * (1.0f + y2 * (-0.16666f + y2 * (0.0083143f - 0.00018542f * y2)));
}

// Sine of any argument. A negative remainder is moved up by 2*pi so that the fold below always
// sees [0, 2*pi); passed through unchanged it would reach the polynomial far outside its range.
// std::fmod(x, kTwoPi), with the common case 0 <= x < 4 * 2*pi done as one or two subtractions,
// which are exact there (each operand lies within a factor of two of the other), so the result
// is bit for bit the library's.
inline float fmodTwoPi(float x) {
  if (x >= 0.0f && x < 4.0f * kTwoPi) {
    if (x >= 2.0f * kTwoPi) x -= 2.0f * kTwoPi;
    if (x >= kTwoPi) x -= kTwoPi;
    return x;
  }
  return std::fmod(x, kTwoPi);
}

inline float sinApprox(float x) {
  float r = fmodTwoPi(x);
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
  // An exponent of all ones (infinity, NaN) plus one carries into bit 31; no other does.
  std::uint32_t carry = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t u;
    std::memcpy(&u, b + i, sizeof u);
    carry |= (u & 0x7F800000u) + 0x00800000u;
  }
  return (carry & 0x80000000u) == 0;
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
