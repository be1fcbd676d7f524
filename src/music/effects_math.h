// Numeric helpers of the effect modules: the denormal guard, round-half-even, expo10 and ramp.
// Any thread; pure functions.
#pragma once
#include <cmath>
#include <cstdint>

namespace fx {

// Added inside feedback paths so that states never sink into the subnormal range.
constexpr float kEpsilon = 1.0f / 262144.0f;  // 2^-18

// Nearest integer, ties to even (the default rounding mode).
inline std::int32_t roundEven(float x) { return static_cast<std::int32_t>(std::lrint(x)); }

// 2^(10 (x - 1)): maps a 0..1 parameter onto ten octaves below 1.
inline float expo10(float x) { return std::exp2(10.0f * (x - 1.0f)); }

// A u32 as a float in [0, 1) from its top 23 bits.
inline float ramp(std::uint32_t u) { return static_cast<float>(u >> 9) * (1.0f / 8388608.0f); }

}  // namespace fx
