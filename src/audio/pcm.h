// Float to 16-bit PCM: the one conversion the live stream and the offline renders (WAV, video
// soundtrack, sung text) share. Any thread; no state.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr float kSampleScale = 32768.0f;
constexpr float kSampleLimit = 32600.0f;

// Float to 16-bit: x times `scale`, NaN to 0, clamped in float to +-32 600, rounded to the
// nearest integer with ties to even.
std::int16_t convertSample(float x, float scale = kSampleScale);
void convertSamples(const float* in, std::int16_t* out, std::size_t count, float scale = kSampleScale);
// The same, written as little-endian bytes (two per sample).
void convertSamplesToBytes(const float* in, std::uint8_t* out, std::size_t count, float scale = kSampleScale);
