// Eight filters run side by side, one voice per vector lane, so that the long per-sample feedback
// chains of eight voices overlap Each lane keeps its own mode:
// the state-variable and ladder kernels run on every lane when any lane needs them and each lane
// takes its own output, so the results are bit-identical to Filter::process lane by lane (same
// operations, no contraction). Audio thread. Uses GCC/Clang vector extensions.
#pragma once
#include "music/filter.h"
#include "music/lanes.h"


// f: kLanes filters, any modes (mode 0 passes a lane through untouched; unused lanes may point at
// a spare filter of mode 0). in/out: n frames of kLanes floats, frame i at [kLanes * i]
// (in == out is fine). Only the state of the kernel a lane's mode uses is written back.
void processFilterLanes(Filter* const f[kLanes], const float* in, float* out, int n);
// Set a of ladders (modes 6, 7 or 0) and one to three sets b of state-variable filters (modes 1-5
// or 0) in one loop, so that b's shorter chains hide under a's; each set as processFilterLanes
// runs it. Returns false, doing nothing, when a lane of any set has a mode of the other kind.
bool processLadderAndSvfLanes(Filter* const fa[kLanes], const float* inA, float* outA, Filter* const* const fb[],
                              const float* const inB[], float* const outB[], int countB, int n);
// Up to four sets of eight filters (f[k], in[k], out[k]) in one loop when they run the same
// kernels, otherwise two at a time; each set as processFilterLanes runs it.
void processFilterLaneSets(Filter* const* const f[], const float* const in[], float* const out[], int count, int n);
