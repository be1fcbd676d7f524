// Lane-parallel state-variable and ladder kernels, mirroring filter.cpp. Audio thread.
#include "music/filter_lanes.h"

#include "music/dsp_math.h"

namespace {

inline Lanes4 splat(float x) { return Lanes4{x, x, x, x}; }

template <int Mode>
void svfLanes(Filter* const f[4], const Lanes4* in, Lanes4* out, int n) {
  const Lanes4 e = splat(dsp::kEpsilon);
  const Lanes4 fr = {f[0]->freq, f[1]->freq, f[2]->freq, f[3]->freq};
  const Lanes4 dm = {f[0]->damp, f[1]->damp, f[2]->damp, f[3]->damp};
  Lanes4 low = {f[0]->low, f[1]->low, f[2]->low, f[3]->low};
  Lanes4 band = {f[0]->band, f[1]->band, f[2]->band, f[3]->band};
  for (int i = 0; i < n; ++i) {
    const Lanes4 X = in[i] + e;
    low += fr * band - e;
    Lanes4 h = X - dm * band - low;
    band += fr * h;
    low += fr * band;
    h = X - dm * band - low;
    band += fr * h;
    Lanes4 y;
    if (Mode == 1) y = low;
    else if (Mode == 2) y = band;
    else if (Mode == 3) y = h;
    else if (Mode == 4) y = h + low;
    else y = h + band + low;
    out[i] = y;
  }
  for (int l = 0; l < 4; ++l) {
    f[l]->low = low[l];
    f[l]->band = band[l];
  }
}

template <bool High>
void ladderLanes(Filter* const f[4], const Lanes4* in, Lanes4* out, int n) {
  const Lanes4 e = splat(dsp::kEpsilon);
  const Lanes4 s2 = splat(1.41421356f), ns2 = splat(-1.41421356f), third = splat(0.16666667f);
  const Lanes4 P = {f[0]->ladderP, f[1]->ladderP, f[2]->ladderP, f[3]->ladderP};
  const Lanes4 K = {f[0]->ladderK, f[1]->ladderK, f[2]->ladderK, f[3]->ladderK};
  const Lanes4 Q = {f[0]->ladderQ, f[1]->ladderQ, f[2]->ladderQ, f[3]->ladderQ};
  Lanes4 b1 = {f[0]->b1, f[1]->b1, f[2]->b1, f[3]->b1};
  Lanes4 b2 = {f[0]->b2, f[1]->b2, f[2]->b2, f[3]->b2};
  Lanes4 b3 = {f[0]->b3, f[1]->b3, f[2]->b3, f[3]->b3};
  Lanes4 b4 = {f[0]->b4, f[1]->b4, f[2]->b4, f[3]->b4};
  Lanes4 li = {f[0]->ladderIn, f[1]->ladderIn, f[2]->ladderIn, f[3]->ladderIn};
  for (int i = 0; i < n; ++i) {
    const Lanes4 x = in[i];
    for (int pass = 0; pass < 2; ++pass) {
      const Lanes4 u = x + e - Q * b4;
      const Lanes4 n1 = (u + li) * P + b1 * K;
      const Lanes4 n2 = (n1 + b1) * P + b2 * K;
      const Lanes4 n3 = (n2 + b2) * P + b3 * K;
      Lanes4 n4 = (n3 + b3) * P + b4 * K;
      n4 = n4 > s2 ? s2 : n4;
      n4 = n4 < ns2 ? ns2 : n4;
      n4 = n4 - third * n4 * n4 * n4 - e;
      b1 = n1;
      b2 = n2;
      b3 = n3;
      b4 = n4;
      li = x;
    }
    out[i] = High ? x - b4 : b4;
  }
  for (int l = 0; l < 4; ++l) {
    f[l]->b1 = b1[l];
    f[l]->b2 = b2[l];
    f[l]->b3 = b3[l];
    f[l]->b4 = b4[l];
    f[l]->ladderIn = li[l];
  }
}

}  // namespace

void processFilterLanes(Filter* const f[4], const Lanes4* in, Lanes4* out, int n) {
  switch (f[0]->mode & 7) {
    case 1: svfLanes<1>(f, in, out, n); break;
    case 2: svfLanes<2>(f, in, out, n); break;
    case 3: svfLanes<3>(f, in, out, n); break;
    case 4: svfLanes<4>(f, in, out, n); break;
    case 5: svfLanes<5>(f, in, out, n); break;
    case 6: ladderLanes<false>(f, in, out, n); break;
    case 7: ladderLanes<true>(f, in, out, n); break;
    default:
      if (in != out) for (int i = 0; i < n; ++i) out[i] = in[i];
      break;
  }
}
