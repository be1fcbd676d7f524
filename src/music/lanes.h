// Eight float lanes, one voice each, as two native 4-wide vectors, and their comparison masks.
// Plain element-wise IEEE operations (no contraction), so every lane computes exactly what the
// scalar code computes. GCC/Clang vector extensions: without AVX an 8-wide vector type would have
// its comparisons and selects split into scalar steps, which two explicit halves avoid. Header only.
#pragma once
#include <cstdint>
#include <cstring>

constexpr int kLanes = 8;

struct Lanes {
  typedef float Quad __attribute__((vector_size(16)));
  Quad lo, hi;

  static Lanes splat(float v) { return {Quad{} + v, Quad{} + v}; }
  static Lanes load(const float* p) {
    Lanes r;
    std::memcpy(&r.lo, p, sizeof r.lo);
    std::memcpy(&r.hi, p + 4, sizeof r.hi);
    return r;
  }
  void store(float* p) const {
    std::memcpy(p, &lo, sizeof lo);
    std::memcpy(p + 4, &hi, sizeof hi);
  }
  float get(int l) const { return l < 4 ? lo[l] : hi[l - 4]; }
  void set(int l, float v) {
    if (l < 4) lo[l] = v; else hi[l - 4] = v;
  }
};

struct LaneMask {
  typedef std::int32_t Quad __attribute__((vector_size(16)));
  Quad lo, hi;

  bool get(int l) const { return (l < 4 ? lo[l] : hi[l - 4]) != 0; }
  void set(int l, bool on) {
    if (l < 4) lo[l] = on ? -1 : 0; else hi[l - 4] = on ? -1 : 0;
  }
  LaneMask& operator|=(const LaneMask& b) {
    lo |= b.lo;
    hi |= b.hi;
    return *this;
  }
};

#define VEXTAL_LANE_OP(op)                                                                          \
  inline Lanes operator op(const Lanes& a, const Lanes& b) { return {a.lo op b.lo, a.hi op b.hi}; } \
  inline Lanes operator op(const Lanes& a, float b) { return {a.lo op b, a.hi op b}; }              \
  inline Lanes operator op(float a, const Lanes& b) { return {a op b.lo, a op b.hi}; }              \
  inline Lanes& operator op##=(Lanes& a, const Lanes& b) { return a = a op b; }                     \
  inline Lanes& operator op##=(Lanes& a, float b) { return a = a op b; }
VEXTAL_LANE_OP(+)
VEXTAL_LANE_OP(-)
VEXTAL_LANE_OP(*)
VEXTAL_LANE_OP(/)
#undef VEXTAL_LANE_OP

#define VEXTAL_LANE_COMPARE(op) \
  inline LaneMask operator op(const Lanes& a, const Lanes& b) { return {a.lo op b.lo, a.hi op b.hi}; }
VEXTAL_LANE_COMPARE(<)
VEXTAL_LANE_COMPARE(>)
VEXTAL_LANE_COMPARE(!=)
#undef VEXTAL_LANE_COMPARE

// m ? a : b lane by lane.
inline Lanes select(const LaneMask& m, const Lanes& a, const Lanes& b) {
  return {m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi};
}

// x > hi ? hi : x and x < lo ? lo : x lane by lane, written so that each half is one
// compare-and-pick instruction (the same result as the select, NaN passing through).
inline Lanes clampAbove(const Lanes& x, const Lanes& hi) {
  return {x.lo > hi.lo ? hi.lo : x.lo, x.hi > hi.hi ? hi.hi : x.hi};
}
inline Lanes clampBelow(const Lanes& x, const Lanes& lo) {
  return {x.lo < lo.lo ? lo.lo : x.lo, x.hi < lo.hi ? lo.hi : x.hi};
}

// Frames i of eight rows (row l: lane l's block) to and from lane frames (frame i at
// lanes[kLanes * i]), four frames at a time through 4 x 4 transposes. Unused rows may point at a
// spare block of n floats (read as input, written as output).
namespace lanes_detail {
// __builtin_shufflevector (GCC 12 and clang alike; clang has no __builtin_shuffle): indices 0-3
// pick from the first vector, 4-7 from the second.
inline void transpose4(Lanes::Quad& a, Lanes::Quad& b, Lanes::Quad& c, Lanes::Quad& d) {
  const Lanes::Quad t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Lanes::Quad t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
}  // namespace lanes_detail

inline void rowsToLanes(const float* const rows[kLanes], float* lanes, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes::Quad q[kLanes];
    for (int l = 0; l < kLanes; ++l) std::memcpy(&q[l], rows[l] + i, sizeof q[l]);
    lanes_detail::transpose4(q[0], q[1], q[2], q[3]);
    lanes_detail::transpose4(q[4], q[5], q[6], q[7]);
    for (int j = 0; j < 4; ++j) Lanes{q[j], q[4 + j]}.store(lanes + kLanes * (i + j));
  }
  for (; i < n; ++i)
    for (int l = 0; l < kLanes; ++l) lanes[kLanes * i + l] = rows[l][i];
}

inline void lanesToRows(const float* lanes, float* const rows[kLanes], int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes::Quad q[kLanes];
    for (int j = 0; j < 4; ++j) {
      const Lanes frame = Lanes::load(lanes + kLanes * (i + j));
      q[j] = frame.lo;
      q[4 + j] = frame.hi;
    }
    lanes_detail::transpose4(q[0], q[1], q[2], q[3]);
    lanes_detail::transpose4(q[4], q[5], q[6], q[7]);
    for (int l = 0; l < kLanes; ++l) std::memcpy(rows[l] + i, &q[l], sizeof q[l]);
  }
  for (; i < n; ++i)
    for (int l = 0; l < kLanes; ++l) rows[l][i] = lanes[kLanes * i + l];
}
