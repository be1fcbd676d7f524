// Block-rate envelope (attack, decay, sustain with a slope, release) on a 0-128 level scale.
// Audio thread; ticked once per 128-frame block.
#pragma once

struct Envelope {
  enum State { kOff = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
  float output = 0.0f;
  int state = kOff;
  float level = 0.0f;
  float attackStep = 0.0f, decayFactor = 0.0f, sustainLevel = 0.0f, sustainFactor = 1.0f;
  float releaseFactor = 0.0f, amplify = 0.0f;

  void reset() { state = kOff; }
  // p: attack, decay, sustain level, sustain time, release, amplify.
  void updateParameters(const float* p);
  void tick(bool gate);
};
