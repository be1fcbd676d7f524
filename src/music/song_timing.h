// Song ticks to samples: a tick lasts tempoFactor / sampleDivisor samples, where the factor is
// (sample rate / 100) x microseconds per quarter and the divisor ticks per quarter x 10 000. The
// player steps through it in whole samples, the song tool in doubles. Header only; any thread.
#pragma once
#include <cstdint>

#include "core/show_constants.h"

// The tempo before a song's first tempo event: 120 BPM.
constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;

constexpr std::uint64_t songSampleDivisor(std::uint32_t ticksPerQuarter) {
  return std::uint64_t(ticksPerQuarter) * 10000u;
}
constexpr std::uint64_t songTempoFactor(std::uint32_t microsecondsPerQuarter) {
  return std::uint64_t(show::kSampleRate / 100) * microsecondsPerQuarter;
}
// Samples per tick, for positions that need no exact stepping.
inline double songSamplesPerTick(std::uint32_t ticksPerQuarter, std::uint32_t microsecondsPerQuarter) {
  return double(songTempoFactor(microsecondsPerQuarter)) / double(songSampleDivisor(ticksPerQuarter));
}
