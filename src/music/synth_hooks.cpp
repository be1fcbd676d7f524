// A channel's mix levels: computed from its parameters, the aux receive and the sends. Audio thread.
#include "music/synth_hooks.h"

// Turns a channel's parameters into gains, which receive uses to add the aux buses into the
// channel and distribute uses to add the channel into the buses. The reverb and delay sends are
// multiplied by the volume and fade with it: volume 64 gives 0.3, and a reverb send of 64 then
// gives 0.3 * 0.3 = 0.09. The aux sends ignore the volume, so a channel at volume 0 can still feed
// them.
ChannelLevels ChannelLevels::from(const float* p) {
  ChannelLevels l;
  l.volume = p[patch::kVolume] / 128.0f * 0.6f;
  l.reverbSend = p[patch::kReverbSend] / 128.0f * 0.6f * l.volume;
  l.delaySend = p[patch::kDelaySend] / 128.0f * 0.6f * l.volume;
  l.auxASend = p[patch::kAuxASend] / 128.0f * 0.6f;
  l.auxBSend = p[patch::kAuxBSend] / 128.0f * 0.6f;
  l.auxAReceive = p[patch::kAuxAReceive] / 128.0f;
  l.auxBReceive = p[patch::kAuxBReceive] / 128.0f;
  return l;
}

// The buses never overlap the channel's frames or each other.
void ChannelLevels::receive(float* f, int n, const MixBuses& b) const {
  float* __restrict out = f;
  const float* __restrict auxA = b.auxA;
  const float* __restrict auxB = b.auxB;
  if (auxAReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) out[i] += auxA[i] * auxAReceive;
  if (auxBReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) out[i] += auxB[i] * auxBReceive;
}

void ChannelLevels::distribute(const float* f, int n, MixBuses& b) const {
  const float* __restrict in = f;
  float* __restrict reverb = b.reverbSend;
  float* __restrict delay = b.delaySend;
  float* __restrict auxA = b.auxA;
  float* __restrict auxB = b.auxB;
  float* __restrict master = b.master;
  // The mono sends take left plus right without halving, so equal sides arrive at twice the level
  // of one.
  if (reverbSend != 0.0f)
    for (int i = 0; i < n; ++i) reverb[i] += (in[2 * i] + in[2 * i + 1]) * reverbSend;
  if (delaySend != 0.0f)
    for (int i = 0; i < n; ++i) delay[i] += (in[2 * i] + in[2 * i + 1]) * delaySend;
  if (auxASend != 0.0f) for (int i = 0; i < 2 * n; ++i) auxA[i] += in[i] * auxASend;
  if (auxBSend != 0.0f) for (int i = 0; i < 2 * n; ++i) auxB[i] += in[i] * auxBSend;
  for (int i = 0; i < 2 * n; ++i) master[i] += in[i] * volume;
}
