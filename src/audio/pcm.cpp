// Float to 16-bit PCM conversion.
#include "audio/pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::int16_t convertSample(float x, float scale) {
  float v = x * scale;
  if (std::isnan(v)) v = 0.0f;
  v = std::min(kSampleLimit, std::max(-kSampleLimit, v));
  return std::int16_t(std::nearbyint(v));  // default rounding mode: ties to even
}

void convertSamples(const float* in, std::int16_t* out, std::size_t count, float scale) {
  // Four at a time: the same steps as convertSample, the rounding by adding and taking away
  // 1.5 * 2^23 (exact below 2^22, ties to even as nearbyint in the default rounding mode).
  typedef float Quad __attribute__((vector_size(16)));
  typedef std::int32_t Ints __attribute__((vector_size(16)));
  constexpr float kRound = 12582912.0f;
  const Quad zero = {}, limit = zero + kSampleLimit, negativeLimit = zero - kSampleLimit;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Quad v;
    std::memcpy(&v, in + i, sizeof v);
    v *= scale;
    v = v != v ? zero : v;
    v = negativeLimit < v ? v : negativeLimit;
    v = v < limit ? v : limit;
    const Ints r = __builtin_convertvector((v + kRound) - kRound, Ints);
    for (int k = 0; k < 4; ++k) out[i + k] = static_cast<std::int16_t>(r[k]);
  }
  for (; i < count; ++i) out[i] = convertSample(in[i], scale);
}

void convertSamplesToBytes(const float* in, std::uint8_t* out, std::size_t count, float scale) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t s = std::uint16_t(convertSample(in[i], scale));
    out[2 * i] = std::uint8_t(s & 0xFF);
    out[2 * i + 1] = std::uint8_t(s >> 8);
  }
}
