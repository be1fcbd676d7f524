// The plain stand-in effects: the dry channel mix with its levels. Audio thread.
#include "music/synth_hooks.h"

void PlainEffects::reset(const RateConstants&) {
  for (auto& l : levels_) l = Levels{};
}

ChannelLevels ChannelLevels::from(const float* p) {
  ChannelLevels l;
  l.volume = p[0] / 128.0f * 0.6f;
  l.reverbSend = p[5] / 128.0f * 0.6f * l.volume;
  l.delaySend = p[6] / 128.0f * 0.6f * l.volume;
  l.auxASend = p[3] / 128.0f * 0.6f;
  l.auxBSend = p[4] / 128.0f * 0.6f;
  l.auxAReceive = p[1] / 128.0f;
  l.auxBReceive = p[2] / 128.0f;
  return l;
}

void PlainEffects::updateChannel(int c, const float* p) { levels_[c] = ChannelLevels::from(p); }

void PlainEffects::processChannel(int c, float* f, int n, const MixBuses& b) {
  const Levels& l = levels_[c];
  if (l.auxAReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxA[i] * l.auxAReceive;
  if (l.auxBReceive != 0.0f) for (int i = 0; i < 2 * n; ++i) f[i] += b.auxB[i] * l.auxBReceive;
}

void PlainEffects::distributeChannel(int c, const float* f, int n, MixBuses& b) {
  const Levels& l = levels_[c];
  if (l.reverbSend != 0.0f)
    for (int i = 0; i < n; ++i) b.reverbSend[i] += (f[2 * i] + f[2 * i + 1]) * l.reverbSend;
  if (l.delaySend != 0.0f)
    for (int i = 0; i < n; ++i) b.delaySend[i] += (f[2 * i] + f[2 * i + 1]) * l.delaySend;
  if (l.auxASend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxA[i] += f[i] * l.auxASend;
  if (l.auxBSend != 0.0f) for (int i = 0; i < 2 * n; ++i) b.auxB[i] += f[i] * l.auxBSend;
  for (int i = 0; i < 2 * n; ++i) b.master[i] += f[i] * l.volume;
}
