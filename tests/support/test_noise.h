// Reproducible white noise for audio tests: a 32-bit linear congruential generator mapped to
// [-1, 1). Test thread only; the same seed gives the same samples on every machine.
#pragma once
#include <cstddef>
#include <cstdint>

inline void fillNoise(float* out, std::size_t count, std::uint32_t seed) {
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 196314165u + 907633515u;
    out[i] = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
  }
}
