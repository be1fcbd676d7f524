// Lane-parallel state-variable and ladder kernels, mirroring filter.cpp. Audio thread.
#include "music/filter_lanes.h"

#include "dsp/dsp_math.h"

namespace {

#define SPLAT(name, value) \
  Lanes name;               \
  for (int l = 0; l < kLanes; ++l) name[l] = (value)

#define GATHER(name, field) \
  Lanes name;               \
  for (int l = 0; l < kLanes; ++l) name[l] = f[l]->field
#define SCATTER(name, field) \
  for (int l = 0; l < kLanes; ++l) f[l]->field = name[l]

template <int Mode>
void svfLanes(Filter* const f[kLanes], const Lanes* in, Lanes* out, int n) {
  SPLAT(e, dsp::kEpsilon);
  GATHER(fr, freq);
  GATHER(dm, damp);
  GATHER(low, low);
  GATHER(band, band);
  for (int i = 0; i < n; ++i) {
    const Lanes X = in[i] + e;
    low += fr * band - e;
    Lanes h = X - dm * band - low;
    band += fr * h;
    low += fr * band;
    h = X - dm * band - low;
    band += fr * h;
    Lanes y;
    if (Mode == 1) y = low;
    else if (Mode == 2) y = band;
    else if (Mode == 3) y = h;
    else if (Mode == 4) y = h + low;
    else y = h + band + low;
    out[i] = y;
  }
  SCATTER(low, low);
  SCATTER(band, band);
}

template <bool High>
void ladderLanes(Filter* const f[kLanes], const Lanes* in, Lanes* out, int n) {
  SPLAT(e, dsp::kEpsilon);
  SPLAT(s2, 1.41421356f);
  SPLAT(ns2, -1.41421356f);
  SPLAT(third, 0.16666667f);
  GATHER(P, ladderP);
  GATHER(K, ladderK);
  GATHER(Q, ladderQ);
  GATHER(b1, b1);
  GATHER(b2, b2);
  GATHER(b3, b3);
  GATHER(b4, b4);
  GATHER(li, ladderIn);
  for (int i = 0; i < n; ++i) {
    const Lanes x = in[i];
    for (int pass = 0; pass < 2; ++pass) {
      const Lanes u = x + e - Q * b4;
      const Lanes n1 = (u + li) * P + b1 * K;
      const Lanes n2 = (n1 + b1) * P + b2 * K;
      const Lanes n3 = (n2 + b2) * P + b3 * K;
      Lanes n4 = (n3 + b3) * P + b4 * K;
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
  SCATTER(b1, b1);
  SCATTER(b2, b2);
  SCATTER(b3, b3);
  SCATTER(b4, b4);
  SCATTER(li, ladderIn);
}

}  // namespace

void processFilterLanes(Filter* const f[kLanes], const Lanes* in, Lanes* out, int n) {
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
