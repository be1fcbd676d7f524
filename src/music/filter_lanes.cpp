// Lane-parallel state-variable and ladder kernels with per-lane modes, mirroring filter.cpp.
// Audio thread.
#include "music/filter_lanes.h"

#include <cstring>

#include "dsp/dsp_math.h"

namespace {

// Runs sets of eight filters by loading their state into vector lanes, stepping frame by frame and
// writing the state back after the block. The entry points OR the kernel bits of the lanes, so a
// set holding both kinds yields 3, and pick a template that contains just the kernels needed. Sets
// may share one frame loop, but their state stays separate. Each lane's output is chosen by mode
// masks, and the input is the fallback for lanes in mode 0.
enum Kernel { kSvf = 1, kLadder = 2 };

// Wraps the mode as Filter::process does: 9 becomes 1 and gives kSvf, 7 gives kLadder, 8 becomes 0
// and gives no kernel bit.
inline int kernelOf(int mode) {
  const int m = mode & 7;
  return m == 0 ? 0 : (m < 6 ? kSvf : kLadder);
}

// The lanes of a kernel's state and coefficients: the filter's values on the lanes that run the
// kernel, zero on the others (whose results are never taken).
#define GATHER(name, field, kernel)                                                \
  Lanes name;                                                                      \
  for (int l = 0; l < kLanes; ++l) name.set(l, kernelOf(f[l]->mode) == (kernel) ? f[l]->field : 0.0f)
// The mode test keeps a lane that ran a kernel it doesn't use from overwriting its filter's saved
// state. It also lets several unused lanes share one spare filter of mode 0, since nothing is
// written to it.
#define SCATTER(name, field, kernel) \
  for (int l = 0; l < kLanes; ++l)   \
    if (kernelOf(f[l]->mode) == (kernel)) f[l]->field = name.get(l)

// One set of eight lanes: its filters' state and coefficients, stepped a frame at a time.
template <bool Svf, bool Ladder>
struct LaneSet {
  // Indexed by the wrapped mode; for each lane exactly one of the eight masks is set.
  LaneMask is[8];
  Lanes fr, dm, low, band, P, K, Q, b1, b2, b3, b4, li;

  // Leaves the lanes uninitialised, so load() must run before step() or store(). It exists for
  // arrays of sets, which are loaded one by one.
  LaneSet() = default;
  explicit LaneSet(Filter* const f[kLanes]) { load(f); }
  void load(Filter* const f[kLanes]) {
    for (int m = 0; m < 8; ++m)
      for (int l = 0; l < kLanes; ++l) is[m].set(l, (f[l]->mode & 7) == m);
    if (Svf) {
      // GATHER declares the variable it fills, so the values pass through underscored locals;
      // using the member's own name would shadow it and leave the member unset.
      GATHER(fr_, freq, kSvf);
      GATHER(dm_, damp, kSvf);
      GATHER(low_, low, kSvf);
      GATHER(band_, band, kSvf);
      fr = fr_, dm = dm_, low = low_, band = band_;
    }
    if (Ladder) {
      GATHER(P_, ladderP, kLadder);
      GATHER(K_, ladderK, kLadder);
      GATHER(Q_, ladderQ, kLadder);
      GATHER(b1_, b1, kLadder);
      GATHER(b2_, b2, kLadder);
      GATHER(b3_, b3, kLadder);
      GATHER(b4_, b4, kLadder);
      GATHER(li_, ladderIn, kLadder);
      P = P_, K = K_, Q = Q_, b1 = b1_, b2 = b2_, b3 = b3_, b4 = b4_, li = li_;
    }
  }
  // Writes back the state of the kernels the set runs.
  void store(Filter* const f[kLanes]) const {
    if (Svf) {
      SCATTER(low, low, kSvf);
      SCATTER(band, band, kSvf);
    }
    if (Ladder) {
      SCATTER(b1, b1, kLadder);
      SCATTER(b2, b2, kLadder);
      SCATTER(b3, b3, kLadder);
      SCATTER(b4, b4, kLadder);
      SCATTER(li, ladderIn, kLadder);
    }
  }
  inline __attribute__((always_inline)) void step(const float* in, float* out) {
    const Lanes e = Lanes::splat(dsp::kEpsilon);
    const Lanes s2 = Lanes::splat(ladderLimit()), ns2 = Lanes::splat(-ladderLimit()), third = Lanes::splat(0.16666667f);
    const Lanes x = Lanes::load(in);
    // Starting from the input makes mode 0 lanes pass through. The input is loaded before the
    // store at the end, so in and out may be the same block.
    Lanes y = x;
    if (Svf) {
      const Lanes X = x + e;
      // Keep the operations in the same order as svf() in filter.cpp: regrouping the sums would
      // round differently and break the bit-identical match.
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
        // The stages read the previous pass's b1 to b4, so the new values wait in n1 to n4 until
        // the whole chain is computed.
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
        // Holds the plain input without feedback, so the second pass sums the same sample twice.
        li = x;
      }
      y = select(is[6], b4, y);
      y = select(is[7], x - b4, y);
    }
    y.store(out);
  }
};

template <bool Svf, bool Ladder>
void mixedLanes(Filter* const f[kLanes], const float* in, float* out, int n) {
  // The set owns a copy of the state until store(). A filter placed in two active lanes would run
  // as two separate copies, and the higher lane's state would be the one kept.
  LaneSet<Svf, Ladder> set(f);
  for (int i = 0; i < n; ++i) set.step(in + kLanes * i, out + kLanes * i);
  set.store(f);
}

// Two sets in one loop, so that their chains overlap; each computes what it computes alone.
template <int KernelsA, int KernelsB>
void twoSets(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const fb[kLanes], const float* inB,
             float* outB, int n) {
  // The kernel bits become template flags: 1 runs the state variable kernel, 2 the ladder, 3 both.
  LaneSet<(KernelsA & kSvf) != 0, (KernelsA & kLadder) != 0> a(fa);
  LaneSet<(KernelsB & kSvf) != 0, (KernelsB & kLadder) != 0> b(fb);
  for (int i = 0; i < n; ++i) {
    a.step(inA + kLanes * i, outA + kLanes * i);
    b.step(inB + kLanes * i, outB + kLanes * i);
  }
  a.store(fa);
  b.store(fb);
}

// Count sets in one loop, all running the same kernels. The ladders' operations go set by set
// at each stage, so that all the sets' chains are in flight together.
template <bool Svf, bool Ladder, int Count>
void laneSets(Filter* const* const f[], const float* const in[], float* const out[], int n) {
  // Both halves load the same filters but hold different kernels. Each stores just the lanes of
  // its own kernel, so the two stores at the end don't collide.
  LaneSet<Svf, false> s[Count];
  LaneSet<false, Ladder> t[Count];
  for (int k = 0; k < Count; ++k) {
    s[k].load(f[k]);
    t[k].load(f[k]);
  }
  const Lanes e = Lanes::splat(dsp::kEpsilon);
  const Lanes s2 = Lanes::splat(ladderLimit()), ns2 = Lanes::splat(-ladderLimit()), third = Lanes::splat(0.16666667f);
  for (int i = 0; i < n; ++i) {
    Lanes x[Count];
    // Inputs of all sets are read before any output of this frame is written, so one set's output
    // can't serve as another's input here.
    for (int k = 0; k < Count; ++k) x[k] = Lanes::load(in[k] + kLanes * i);
    if (Ladder) {
      for (int pass = 0; pass < 2; ++pass) {
        Lanes a[Count];
        for (int k = 0; k < Count; ++k) a[k] = x[k] + e - t[k].Q * t[k].b4;
        // From here a[k] carries the running stage value of set k from one loop to the next.
        for (int k = 0; k < Count; ++k) a[k] = (a[k] + t[k].li) * t[k].P + t[k].b1 * t[k].K;
        for (int k = 0; k < Count; ++k) {
          const Lanes n1 = a[k];
          a[k] = (n1 + t[k].b1) * t[k].P + t[k].b2 * t[k].K;
          // The old b1 has just been used for the second stage, so it can be replaced now; the
          // next stages do the same with b2 and b3.
          t[k].b1 = n1;
        }
        for (int k = 0; k < Count; ++k) {
          const Lanes n2 = a[k];
          a[k] = (n2 + t[k].b2) * t[k].P + t[k].b3 * t[k].K;
          t[k].b2 = n2;
        }
        for (int k = 0; k < Count; ++k) {
          const Lanes n3 = a[k];
          a[k] = (n3 + t[k].b3) * t[k].P + t[k].b4 * t[k].K;
          t[k].b3 = n3;
        }
        for (int k = 0; k < Count; ++k) a[k] = clampBelow(clampAbove(a[k], s2), ns2);
        for (int k = 0; k < Count; ++k) {
          t[k].b4 = a[k] - third * a[k] * a[k] * a[k] - e;
          t[k].li = x[k];
        }
      }
    }
    for (int k = 0; k < Count; ++k) {
      Lanes y = x[k];
      // step() writes its result to out, which is read back so that the ladder lanes can be laid
      // over it. The ladder's high pass uses x[k], still the original input when in and out are
      // the same block.
      if (Svf) s[k].step(in[k] + kLanes * i, out[k] + kLanes * i);
      if (Svf) y = Lanes::load(out[k] + kLanes * i);
      if (Ladder) {
        y = select(t[k].is[6], t[k].b4, y);
        y = select(t[k].is[7], x[k] - t[k].b4, y);
      }
      y.store(out[k] + kLanes * i);
    }
  }
  for (int k = 0; k < Count; ++k) {
    s[k].store(f[k]);
    t[k].store(f[k]);
  }
}

template <int Count>
bool sameKernelSets(Filter* const* const f[], const float* const in[], float* const out[], int n) {
  int kernels[Count] = {};
  // Compares the union of kernels per set, not lane by lane: a set with modes 1 and 6 matches one
  // with modes 7 and 2.
  for (int k = 0; k < Count; ++k)
    for (int l = 0; l < kLanes; ++l) kernels[k] |= kernelOf(f[k][l]->mode);
  for (int k = 1; k < Count; ++k)
    if (kernels[k] != kernels[0]) return false;
  switch (kernels[0]) {
    case kSvf: laneSets<true, false, Count>(f, in, out, n); return true;
    case kLadder: laneSets<false, true, Count>(f, in, out, n); return true;
    case kSvf | kLadder: laneSets<true, true, Count>(f, in, out, n); return true;
    // Sets made up wholly of mode 0 are declined too, leaving the copy to the caller's other path.
    default: return false;
  }
}

// Set a runs ladders (or passes), the Count sets b state-variable filters (or passes), in one
// loop. LowOnly: no ladder past lane 3, so the ladder runs on the low four lanes alone and the
// high four pass.
template <int Count, bool LowOnly>
void ladderAndSvfLanes(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const* const fb[],
                       const float* const inB[], float* const outB[], int n) {
  typedef Lanes::Quad Quad;
  LaneSet<false, true> a(fa);
  LaneSet<true, false> b[Count];
  for (int k = 0; k < Count; ++k) b[k].load(fb[k]);
  const Quad e = Quad{} + dsp::kEpsilon, s2 = Quad{} + ladderLimit(), ns2 = Quad{} + -ladderLimit(),
             third = Quad{} + 0.16666667f;
  // Working copies of the low four lanes, used by the LowOnly loop; the full-width path steps a
  // itself and leaves these alone.
  Quad P = a.P.lo, K = a.K.lo, Q = a.Q.lo, b1 = a.b1.lo, b2 = a.b2.lo, b3 = a.b3.lo, b4 = a.b4.lo, li = a.li.lo;
  const LaneMask::Quad is6 = a.is[6].lo, is7 = a.is[7].lo;
  for (int i = 0; i < n; ++i) {
    if (LowOnly) {
      Lanes x = Lanes::load(inA + kLanes * i);
      const Quad xl = x.lo;
      for (int pass = 0; pass < 2; ++pass) {
        const Quad u = xl + e - Q * b4;
        const Quad n1 = (u + li) * P + b1 * K;
        const Quad n2 = (n1 + b1) * P + b2 * K;
        const Quad n3 = (n2 + b2) * P + b3 * K;
        Quad n4 = (n3 + b3) * P + b4 * K;
        // A comparison with NaN is false and keeps n4, the same as clampAbove and clampBelow.
        n4 = n4 > s2 ? s2 : n4;
        n4 = n4 < ns2 ? ns2 : n4;
        n4 = n4 - third * n4 * n4 * n4 - e;
        b1 = n1;
        b2 = n2;
        b3 = n3;
        b4 = n4;
        li = xl;
      }
      const Quad y = is6 ? b4 : xl;
      // Mode 7 takes input minus b4, mode 6 takes b4, mode 0 the input. x.hi is untouched, so
      // lanes 4 to 7 are copied through.
      x.lo = is7 ? xl - b4 : y;
      x.store(outA + kLanes * i);
    } else {
      a.step(inA + kLanes * i, outA + kLanes * i);
    }
    for (int k = 0; k < Count; ++k) b[k].step(inB[k] + kLanes * i, outB[k] + kLanes * i);
  }
  if (LowOnly) {
    // The state advanced in the local copies, so it must return to the set before store(), or the
    // filters would keep their old values.
    a.b1.lo = b1, a.b2.lo = b2, a.b3.lo = b3, a.b4.lo = b4, a.li.lo = li;
  }
  a.store(fa);
  for (int k = 0; k < Count; ++k) b[k].store(fb[k]);
}

}  // namespace

bool processLadderAndSvfLanes(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const* const fb[],
                              const float* const inB[], float* const outB[], int countB, int n) {
  // Ladders in lanes 0 and 3 keep this true; one in lane 5 clears it and selects the full-width
  // loop. The checks finish before any processing, so a refusal leaves state and buffers as they
  // were.
  bool lowOnly = true;
  for (int l = 0; l < kLanes; ++l) {
    if (kernelOf(fa[l]->mode) == kSvf) return false;
    if (l >= 4 && kernelOf(fa[l]->mode) == kLadder) lowOnly = false;
    for (int k = 0; k < countB; ++k)
      if (kernelOf(fb[k][l]->mode) == kLadder) return false;
  }
#define VEXTAL_LADDER_AND_SVF(C)                                                                   \
  case C:                                                                                          \
    if (lowOnly) ladderAndSvfLanes<C, true>(fa, inA, outA, fb, inB, outB, n);                      \
    else ladderAndSvfLanes<C, false>(fa, inA, outA, fb, inB, outB, n);                             \
    return true;
  // A countB outside 1 to 3 is refused as well.
  switch (countB) {
    VEXTAL_LADDER_AND_SVF(1)
    VEXTAL_LADDER_AND_SVF(2)
    VEXTAL_LADDER_AND_SVF(3)
    default: return false;
  }
#undef VEXTAL_LADDER_AND_SVF
}

void processFilterLanes(Filter* const f[kLanes], const float* in, float* out, int n) {
  int kernels = 0;
  for (int l = 0; l < kLanes; ++l) kernels |= kernelOf(f[l]->mode);
  switch (kernels) {
    case kSvf: mixedLanes<true, false>(f, in, out, n); break;
    case kLadder: mixedLanes<false, true>(f, in, out, n); break;
    case kSvf | kLadder: mixedLanes<true, true>(f, in, out, n); break;
    default:
      // memcpy needs separate blocks, so in and out must be either the same or not overlap at all.
      if (in != out) std::memcpy(out, in, sizeof(float) * kLanes * static_cast<std::size_t>(n));
      break;
  }
}

namespace {
// Two sets of eight filters (any modes) in one loop, so that their chains overlap; each set as
// processFilterLanes runs it (a set may run a kernel none of its lanes takes).
void processFilterLanesTwice(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const fb[kLanes],
                             const float* inB, float* outB, int n) {
  int ka = 0, kb = 0;
  for (int l = 0; l < kLanes; ++l) {
    ka |= kernelOf(fa[l]->mode);
    kb |= kernelOf(fb[l]->mode);
  }
#define VEXTAL_TWO_SETS(A, B) \
  case 4 * (A) + (B): twoSets<A, B>(fa, inA, outA, fb, inB, outB, n); return;
  // kb is at most 3, so each pair has its own key: ka = 1 and kb = 3 give 7. If either set has no
  // kernel, no case matches and the sets run one after the other below.
  switch (4 * ka + kb) {
    VEXTAL_TWO_SETS(1, 1) VEXTAL_TWO_SETS(1, 2) VEXTAL_TWO_SETS(1, 3)
    VEXTAL_TWO_SETS(2, 1) VEXTAL_TWO_SETS(2, 2) VEXTAL_TWO_SETS(2, 3)
    VEXTAL_TWO_SETS(3, 1) VEXTAL_TWO_SETS(3, 2) VEXTAL_TWO_SETS(3, 3)
    default: break;
  }
#undef VEXTAL_TWO_SETS
  processFilterLanes(fa, inA, outA, n);
  processFilterLanes(fb, inB, outB, n);
}
}  // namespace

void processFilterLaneSets(Filter* const* const f[], const float* const in[], float* const out[], int count, int n) {
  // A false result means nothing was processed yet, so the pairwise loop can start again from set
  // 0.
  if (count == 4 && sameKernelSets<4>(f, in, out, n)) return;
  if (count == 3 && sameKernelSets<3>(f, in, out, n)) return;
  int k = 0;
  // Five sets run as 0 with 1, 2 with 3, and then 4 alone.
  for (; k + 2 <= count; k += 2) processFilterLanesTwice(f[k], in[k], out[k], f[k + 1], in[k + 1], out[k + 1], n);
  if (k < count) processFilterLanes(f[k], in[k], out[k], n);
}
