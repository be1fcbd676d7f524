// One-pole DC blocker, y = x - x1 + pole*y1, mono and per-side stereo; its step also runs on
// vectors of voice lanes. Audio thread.
#pragma once
#include "dsp/dsp_math.h"

// One step in place on a float or a vector of floats (previousIn/previousOut hold x1 and y1).
// The + eps - eps flushes tails far below the guard to exact zero.
template <typename T>
inline void dcBlockStep(T& x, T& previousIn, T& previousOut, float pole) {
  T y = (x - previousIn + pole * previousOut) + dsp::kEpsilon;
  y -= dsp::kEpsilon;
  previousIn = x;
  previousOut = y;
  x = y;
}

struct DcBlocker {
  float previousIn = 0.0f, previousOut = 0.0f;

  void reset() { previousIn = previousOut = 0.0f; }
  float step(float x, float pole) {
    dcBlockStep(x, previousIn, previousOut, pole);
    return x;
  }
  void processMono(float* __restrict buffer, int n, float pole) {
    for (int i = 0; i < n; ++i) buffer[i] = step(buffer[i], pole);
  }
};

struct StereoDcBlocker {
  DcBlocker side[2];
  void reset() { side[0].reset(); side[1].reset(); }
  void process(float* __restrict frames, int n, float pole) {
    for (int i = 0; i < n; ++i) {
      frames[2 * i] = side[0].step(frames[2 * i], pole);
      frames[2 * i + 1] = side[1].step(frames[2 * i + 1], pole);
    }
  }
};
