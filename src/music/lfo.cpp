// LFO waveforms and the block-rate phase step. Audio thread (reset also at initialisation).
#include "music/lfo.h"

#include <chrono>
#include "dsp/dsp_math.h"
#include "music/patch_layout.h"

// Derives a control value from patch parameters, one step per tick. The 32-bit phase spans one
// cycle, so unsigned overflow is the wrap. Each tick shapes the current phase before advancing it,
// so a key-synced start phase shows in the very next output.
void Lfo::reset() {
  phase = 0;
  lastPhase = 0;
  // Free-running counter: sample-and-hold sequences differ from run to run.
  randomSeed = static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
}

void Lfo::updateParameters(const float* p) {
  waveform = dsp::roundInt(p[patch::kLfoWaveform]);
  keySync = dsp::roundInt(p[patch::kLfoKeySync]);
  oneShot = dsp::roundInt(p[patch::kLfoOneShot]);
  rate = dsp::roundWrap(static_cast<double>(dsp::expo10(p[patch::kLfoRate] / 128.0f) * 1073741824.0f));
  // Phase 128 gives 2^32, which wraps to 0.
  startPhase = 2u * dsp::roundWrap(static_cast<double>(p[patch::kLfoStartPhase] / 128.0f * 2147483648.0f));
  const float amp = p[patch::kLfoAmplify];
  switch (dsp::roundInt(p[patch::kLfoPolarity])) {
    case 1: scale = -amp; offset = 0.0f; break;
    // Centres the wave on zero: with amplify 64, w from 0 to 1 becomes -32 to 32.
    case 2: scale = amp; offset = -amp / 2.0f; break;
    default: scale = amp; offset = 0.0f; break;
  }
}

void Lfo::keySyncAtNote() {
  if (keySync) {
    phase = startPhase;
    // startPhase is even, hence below this, so the next sample-and-hold tick draws a new value.
    lastPhase = 0xFFFFFFFFu;
  }
}

void Lfo::tick() {
  float w = 0.0f;
  switch (waveform & 7) {
    case 0: w = dsp::ramp(phase); break;
    case 1: {
      std::uint32_t t = phase << 1;
      // Mirrors the second half: phase 0xC0000000 doubles to 0x80000000, then inverts to
      // 0x7FFFFFFF, halfway down.
      if (phase & 0x80000000u) t = ~t;
      w = dsp::ramp(t);
      break;
    }
    case 2: w = (phase & 0x80000000u) ? dsp::ramp(0xFFFFFFFFu) : 0.0f; break;
    case 3: w = 0.5f + 0.5f * dsp::sinApprox(dsp::kTwoPi * dsp::ramp(phase)); break;
    case 4:
      if (phase < lastPhase) randomSeed = dsp::nextRandom(randomSeed);
      lastPhase = phase;
      w = dsp::ramp(randomSeed);
      break;
    default: break;
  }
  output = w * scale + offset;
  const std::uint32_t before = phase;
  phase += rate;
  // Any non-zero rate overflows again from here, so the phase stays pinned until key sync or
  // reset.
  if (phase < before && oneShot) phase = 0xFFFFFFFFu;
}
