// Four filters of the same mode run side by side, one voice per vector lane, so that the long
// per-sample feedback chains of four voices overlap. Bit-identical to Filter::process lane by
// lane (same operations, no contraction). Audio thread. Uses GCC/Clang vector extensions.
#pragma once
#include "music/filter.h"

typedef float Lanes4 __attribute__((vector_size(16)));

// f: four filters (unused lanes may point at a spare filter) with the same mode modulo 8, the
// mode of f[0]. in/out: n frames of four interleaved lanes (in == out is fine).
void processFilterLanes(Filter* const f[4], const Lanes4* in, Lanes4* out, int n);
