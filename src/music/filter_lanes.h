// Eight filters of the same mode run side by side, one voice per vector lane, so that the long
// per-sample feedback chains of eight voices overlap (as two 4-wide halves without AVX). Bit-identical to Filter::process lane by
// lane (same operations, no contraction). Audio thread. Uses GCC/Clang vector extensions.
#pragma once
#include "music/filter.h"

constexpr int kLanes = 8;
typedef float Lanes __attribute__((vector_size(4 * kLanes)));

// f: kLanes filters (unused lanes may point at a spare filter) with the same mode modulo 8, the
// mode of f[0]. in/out: n frames of kLanes interleaved lanes (in == out is fine).
void processFilterLanes(Filter* const f[kLanes], const Lanes* in, Lanes* out, int n);
