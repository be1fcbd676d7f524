// dsp::atanApprox on eight lanes: both of its branches computed, each lane taking its own, with
// the same operations in the same order as the one-value form (so the same bits). Any thread.
#pragma once
#include "dsp/dsp_math.h"
#include "music/lanes.h"

inline Lanes atanApproxLanes(const Lanes& u) {
  const Lanes zero = {};
  const Lanes one = Lanes::splat(1.0f), minusOne = Lanes::splat(-1.0f);
  const LaneMask::Quad magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  Lanes a = u;  // fabs: the sign bits cleared
  a.lo = reinterpret_cast<Lanes::Quad>(reinterpret_cast<LaneMask::Quad>(a.lo) & magnitude);
  a.hi = reinterpret_cast<Lanes::Quad>(reinterpret_cast<LaneMask::Quad>(a.hi) & magnitude);
  const Lanes sign = select(u < zero, minusOne, one);
  const Lanes a2 = a * a;
  const Lanes inner = sign * a * (1.0f + 0.43157974f * a2) / (1.0f + a2 * (0.76443945f + 0.05831938f * a2));
  const Lanes outer = sign * (0.5f * dsp::kPi - a * (a2 + 0.431597974f) / (a2 * a2 + 0.76443945f * a2 + 0.05831938f));
  return select(a < one, inner, outer);
}
