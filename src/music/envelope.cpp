// Envelope coefficients and the block-rate state machine. Audio thread.
#include "music/envelope.h"

#include <cmath>
#include "dsp/dsp_math.h"
#include "music/patch_layout.h"

// Turns six patch values into a step and factors that tick() applies to one running level, while
// the gate moves the state. Attack adds; decay, sustain and release multiply. New parameters take
// hold at the next tick without restarting the envelope.
void Envelope::updateParameters(const float* p) {
  attackStep = dsp::exp2(7.0f - 0.09375f * p[patch::kEnvAttack]);
  decayFactor = 1.0f - dsp::expo11(1.0f - p[patch::kEnvDecay] / 128.0f);
  sustainLevel = p[patch::kEnvSustain];
  sustainFactor = dsp::exp2(0.0019375f * (p[patch::kEnvSustainTime] - 64.0f));
  releaseFactor = 1.0f - dsp::expo11(1.0f - p[patch::kEnvRelease] / 128.0f);
  amplify = p[patch::kEnvAmplify] / 128.0f;
}

namespace {
constexpr float kTiny = 1.0f / 8192.0f;  // 2^-13; levels are never negative here
}

void Envelope::tick(bool gate) {
  // A gate that returns during release climbs from the current level, not from zero.
  if (gate && (state == kOff || state == kRelease)) state = kAttack;
  if (!gate && (state == kAttack || state == kDecay || state == kSustain)) state = kRelease;
  switch (state) {
    case kOff:
      level = 0.0f;
      break;
    case kAttack:
      // Attack value 0 gives a step of 2^7 = 128, full level in one tick; 128 gives 2^-5, 4096
      // ticks from zero.
      level += attackStep;
      if (level >= 128.0f) {
        level = 128.0f;
        state = kDecay;
      }
      break;
    case kDecay:
      level *= decayFactor;
      if (level <= sustainLevel) {
        level = sustainLevel;
        state = kSustain;
      } else if (level <= kTiny) {
        level = 0.0f;
        state = kOff;
      }
      break;
    case kSustain:
      // Sustain time 64 gives factor 1, a flat hold.
      level *= sustainFactor;
      if (level <= kTiny) {
        level = 0.0f;
        state = kOff;
      } else if (level > 128.0f) {
        level = 128.0f;
      }
      break;
    default:  // release
      level *= releaseFactor;
      if (level <= kTiny) {
        level = 0.0f;
        state = kOff;
      }
      break;
  }
  output = level * amplify;
}
