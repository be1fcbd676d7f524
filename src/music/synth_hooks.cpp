// A channel's mix levels: computed from its parameters, the aux receive and the sends. Audio thread.
#include "music/synth_hooks.h"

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

void ChannelLevels::receive(float* f, int n, const MixBuses& b) const {
  if (auxAReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxA[i] * auxAReceive;
  if (auxBReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxB[i] * auxBReceive;
}

void ChannelLevels::distribute(const float* f, int n, MixBuses& b) const {
  if (reverbSend != 0.0f)
    for (int i = 0; i < n; ++i) b.reverbSend[i] += (f[2 * i] + f[2 * i + 1]) * reverbSend;
  if (delaySend != 0.0f)
    for (int i = 0; i < n; ++i) b.delaySend[i] += (f[2 * i] + f[2 * i + 1]) * delaySend;
  if (auxASend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxA[i] += f[i] * auxASend;
  if (auxBSend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxB[i] += f[i] * auxBSend;
  for (int i = 0; i < 2 * n; ++i) b.master[i] += f[i] * volume;
}
