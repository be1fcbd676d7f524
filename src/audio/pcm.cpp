// Float to 16-bit PCM conversion.
#include "audio/pcm.h"

#include <algorithm>
#include <cmath>

std::int16_t convertSample(float x, float scale) {
  float v = x * scale;
  if (std::isnan(v)) v = 0.0f;
  v = std::min(kSampleLimit, std::max(-kSampleLimit, v));
  return std::int16_t(std::nearbyint(v));  // default rounding mode: ties to even
}

void convertSamples(const float* in, std::int16_t* out, std::size_t count, float scale) {
  for (std::size_t i = 0; i < count; ++i) out[i] = convertSample(in[i], scale);
}

void convertSamplesToBytes(const float* in, std::uint8_t* out, std::size_t count, float scale) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t s = std::uint16_t(convertSample(in[i], scale));
    out[2 * i] = std::uint8_t(s & 0xFF);
    out[2 * i + 1] = std::uint8_t(s >> 8);
  }
}
