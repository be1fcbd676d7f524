// Lane-parallel state-variable and ladder kernels with per-lane modes, mirroring filter.cpp.
// Audio thread.
#include "music/filter_lanes.h"

#include <cstring>

#include "dsp/dsp_math.h"

namespace {

enum Kernel { kSvf = 1, kLadder = 2 };

inline int kernelOf(int mode) {
  const int m = mode & 7;
  return m == 0 ? 0 : (m < 6 ? kSvf : kLadder);
}

// The lanes of a kernel's state and coefficients: the filter's values on the lanes that run the
// kernel, zero on the others (whose results are never taken).
#define GATHER(name, field, kernel)                                                \
  Lanes name;                                                                      \
  for (int l = 0; l < kLanes; ++l) name.set(l, kernelOf(f[l]->mode) == (kernel) ? f[l]->field : 0.0f)
#define SCATTER(name, field, kernel) \
  for (int l = 0; l < kLanes; ++l)   \
    if (kernelOf(f[l]->mode) == (kernel)) f[l]->field = name.get(l)

template <bool Svf, bool Ladder>
void mixedLanes(Filter* const f[kLanes], const float* in, float* out, int n) {
  LaneMask is[8];
  for (int m = 0; m < 8; ++m)
    for (int l = 0; l < kLanes; ++l) is[m].set(l, (f[l]->mode & 7) == m);
  const Lanes e = Lanes::splat(dsp::kEpsilon);
  const Lanes s2 = Lanes::splat(ladderLimit()), ns2 = Lanes::splat(-ladderLimit()), third = Lanes::splat(0.16666667f);
  GATHER(fr, freq, kSvf);
  GATHER(dm, damp, kSvf);
  GATHER(low, low, kSvf);
  GATHER(band, band, kSvf);
  GATHER(P, ladderP, kLadder);
  GATHER(K, ladderK, kLadder);
  GATHER(Q, ladderQ, kLadder);
  GATHER(b1, b1, kLadder);
  GATHER(b2, b2, kLadder);
  GATHER(b3, b3, kLadder);
  GATHER(b4, b4, kLadder);
  GATHER(li, ladderIn, kLadder);
  for (int i = 0; i < n; ++i) {
    const Lanes x = Lanes::load(in + kLanes * i);
    Lanes y = x;
    if (Svf) {
      const Lanes X = x + e;
      low += fr * band - e;
      Lanes h = X - dm * band - low;
      band += fr * h;
      low += fr * band;
      h = X - dm * band - low;
      band += fr * h;
      y = select(is[1], low, y);
      y = select(is[2], band, y);
      y = select(is[3], h, y);
      y = select(is[4], h + low, y);
      y = select(is[5], h + band + low, y);
    }
    if (Ladder) {
      for (int pass = 0; pass < 2; ++pass) {
        const Lanes u = x + e - Q * b4;
        const Lanes n1 = (u + li) * P + b1 * K;
        const Lanes n2 = (n1 + b1) * P + b2 * K;
        const Lanes n3 = (n2 + b2) * P + b3 * K;
        Lanes n4 = (n3 + b3) * P + b4 * K;
        n4 = clampAbove(n4, s2);
        n4 = clampBelow(n4, ns2);
        n4 = n4 - third * n4 * n4 * n4 - e;
        b1 = n1;
        b2 = n2;
        b3 = n3;
        b4 = n4;
        li = x;
      }
      y = select(is[6], b4, y);
      y = select(is[7], x - b4, y);
    }
    y.store(out + kLanes * i);
  }
  SCATTER(low, low, kSvf);
  SCATTER(band, band, kSvf);
  SCATTER(b1, b1, kLadder);
  SCATTER(b2, b2, kLadder);
  SCATTER(b3, b3, kLadder);
  SCATTER(b4, b4, kLadder);
  SCATTER(li, ladderIn, kLadder);
}

// Set a runs ladders (or passes), set b state-variable filters (or passes), in one loop.
void ladderAndSvfLanes(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const fb[kLanes],
                       const float* inB, float* outB, int n) {
  LaneMask isA[8], isB[8];
  for (int m = 0; m < 8; ++m)
    for (int l = 0; l < kLanes; ++l) {
      isA[m].set(l, (fa[l]->mode & 7) == m);
      isB[m].set(l, (fb[l]->mode & 7) == m);
    }
  const Lanes e = Lanes::splat(dsp::kEpsilon);
  const Lanes s2 = Lanes::splat(ladderLimit()), ns2 = Lanes::splat(-ladderLimit()), third = Lanes::splat(0.16666667f);
  Filter* const* f = fa;
  GATHER(P, ladderP, kLadder);
  GATHER(K, ladderK, kLadder);
  GATHER(Q, ladderQ, kLadder);
  GATHER(b1, b1, kLadder);
  GATHER(b2, b2, kLadder);
  GATHER(b3, b3, kLadder);
  GATHER(b4, b4, kLadder);
  GATHER(li, ladderIn, kLadder);
  f = fb;
  GATHER(fr, freq, kSvf);
  GATHER(dm, damp, kSvf);
  GATHER(low, low, kSvf);
  GATHER(band, band, kSvf);
  for (int i = 0; i < n; ++i) {
    const Lanes x = Lanes::load(inA + kLanes * i);
    for (int pass = 0; pass < 2; ++pass) {
      const Lanes u = x + e - Q * b4;
      const Lanes n1 = (u + li) * P + b1 * K;
      const Lanes n2 = (n1 + b1) * P + b2 * K;
      const Lanes n3 = (n2 + b2) * P + b3 * K;
      Lanes n4 = (n3 + b3) * P + b4 * K;
      n4 = clampAbove(n4, s2);
      n4 = clampBelow(n4, ns2);
      n4 = n4 - third * n4 * n4 * n4 - e;
      b1 = n1;
      b2 = n2;
      b3 = n3;
      b4 = n4;
      li = x;
    }
    select(isA[7], x - b4, select(isA[6], b4, x)).store(outA + kLanes * i);
    const Lanes xb = Lanes::load(inB + kLanes * i);
    const Lanes X = xb + e;
    low += fr * band - e;
    Lanes h = X - dm * band - low;
    band += fr * h;
    low += fr * band;
    h = X - dm * band - low;
    band += fr * h;
    Lanes y = select(isB[1], low, xb);
    y = select(isB[2], band, y);
    y = select(isB[3], h, y);
    y = select(isB[4], h + low, y);
    y = select(isB[5], h + band + low, y);
    y.store(outB + kLanes * i);
  }
  f = fa;
  SCATTER(b1, b1, kLadder);
  SCATTER(b2, b2, kLadder);
  SCATTER(b3, b3, kLadder);
  SCATTER(b4, b4, kLadder);
  SCATTER(li, ladderIn, kLadder);
  f = fb;
  SCATTER(low, low, kSvf);
  SCATTER(band, band, kSvf);
}

}  // namespace

bool processFilterLanePair(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const fb[kLanes],
                           const float* inB, float* outB, int n) {
  for (int l = 0; l < kLanes; ++l)
    if (kernelOf(fa[l]->mode) == kSvf || kernelOf(fb[l]->mode) == kLadder) return false;
  ladderAndSvfLanes(fa, inA, outA, fb, inB, outB, n);
  return true;
}

void processFilterLanes(Filter* const f[kLanes], const float* in, float* out, int n) {
  int kernels = 0;
  for (int l = 0; l < kLanes; ++l) kernels |= kernelOf(f[l]->mode);
  switch (kernels) {
    case kSvf: mixedLanes<true, false>(f, in, out, n); break;
    case kLadder: mixedLanes<false, true>(f, in, out, n); break;
    case kSvf | kLadder: mixedLanes<true, true>(f, in, out, n); break;
    default:
      if (in != out) std::memcpy(out, in, sizeof(float) * kLanes * static_cast<std::size_t>(n));
      break;
  }
}
