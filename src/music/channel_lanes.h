// Up to eight stereo channels side by side for the channel chains: frame i of a lane block at
// [kChannelLaneWidth * i], lane 2k + s holding side s of channel k, so that one Lanes vector holds
// four channels' left/right pairs. Every stage computes on each lane what it computes on that
// channel's interleaved frames. Header only, any thread.
#pragma once
#include <cmath>
#include <cstring>

#include "music/lanes.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

constexpr int kLaneChannels = 8;
constexpr int kChannelLaneWidth = 2 * kLaneChannels;
constexpr int kChannelVectors = kChannelLaneWidth / kLanes;

// Channel k's n interleaved stereo frames into its two lanes of a lane block, and back.
inline void framesToChannelLanes(const float* frames, float* lanes, int k, int n) {
  for (int i = 0; i < n; ++i) std::memcpy(lanes + kChannelLaneWidth * i + 2 * k, frames + 2 * i, 2 * sizeof(float));
}
inline void channelLanesToFrames(const float* lanes, float* frames, int k, int n) {
  for (int i = 0; i < n; ++i) std::memcpy(frames + 2 * i, lanes + kChannelLaneWidth * i + 2 * k, 2 * sizeof(float));
}
inline void clearChannelLanes(float* lanes, int k, int n) {
  for (int i = 0; i < n; ++i) lanes[kChannelLaneWidth * i + 2 * k] = lanes[kChannelLaneWidth * i + 2 * k + 1] = 0.0f;
}

// Left and right swapped within each channel's pair.
inline Lanes swapSides(const Lanes& x) {
  return {__builtin_shufflevector(x.lo, x.lo, 1, 0, 3, 2), __builtin_shufflevector(x.hi, x.hi, 1, 0, 3, 2)};
}

// std::sqrt lane by lane (both correctly rounded).
inline Lanes sqrtLanes(const Lanes& x) {
#if defined(__SSE__)
  return {(Lanes::Quad)_mm_sqrt_ps((__m128)x.lo), (Lanes::Quad)_mm_sqrt_ps((__m128)x.hi)};
#else
  Lanes r;
  for (int l = 0; l < kLanes; ++l) r.set(l, std::sqrt(x.get(l)));
  return r;
#endif
}

// std::max(a, b), that is a < b ? b : a, lane by lane (one compare-and-pick a half).
inline Lanes maxLanes(const Lanes& a, const Lanes& b) {
  return {a.lo < b.lo ? b.lo : a.lo, a.hi < b.hi ? b.hi : a.hi};
}

// fabs lane by lane: the sign bits cleared.
inline Lanes absLanes(const Lanes& x) {
  const LaneMask::Quad magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  return {reinterpret_cast<Lanes::Quad>(reinterpret_cast<LaneMask::Quad>(x.lo) & magnitude),
          reinterpret_cast<Lanes::Quad>(reinterpret_cast<LaneMask::Quad>(x.hi) & magnitude)};
}
