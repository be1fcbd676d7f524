// Voice parameter update, note start, control tick and block render. Audio thread.
#include "music/voice.h"

#include <cmath>
#include <cstring>
#include "dsp/dsp_math.h"

namespace {
// One seed per oscillator, the same for every voice, so a reset voice starts from a repeatable
// state.
constexpr std::uint32_t kSeeds[3] = {0xDEADBEEFu, 0xBAADF00Du, 0xD3ADC0DEu};
}

void Voice::reset() {
  // Makes the next updateParameters recompute every module, even when the parameters are
  // unchanged.
  paramsKnown_ = false;
  note = 0;
  velocity = 0.0f;
  gate = 0;
  amplitude = amplitudeStep = 0.0f;
  for (int k = 0; k < 3; ++k) osc[k].reset(kSeeds[k]);
  env[0].reset();
  env[1].reset();
  env[0].level = env[1].level = 0.0f;
  env[0].output = env[1].output = 0.0f;
  filter[0].reset();
  filter[1].reset();
  lfo[0].reset();
  lfo[1].reset();
  distortion.reset();
  dcBlocker.reset();
}

void Voice::updateParameters(const float* p, const RateConstants& rc) {
  using namespace patch;
  transpose = p[kTranspose] - 64.0f;
  for (auto& o : osc) o.pitch = static_cast<float>(note) + transpose;
  routing = dsp::roundInt(p[kFilterRouting]);
  noteStartMode = dsp::roundInt(p[kNoteStart]);
  // Equal-power panning: 64 gives about 0.707 on both sides. The parameter must stay within 0 to
  // 128, or one root becomes NaN.
  panLeft = std::sqrt(1.0f - p[kPan] / 128.0f);
  panRight = std::sqrt(p[kPan] / 128.0f);
  const float x = (p[kFilterBalance] - 64.0f) / 64.0f;
  // Only the filter on the far side of the balance is turned down: 96 gives gain1 0.5 and gain2 1,
  // 32 gives gain1 1 and gain2 0.5.
  if (dsp::roundInt(p[kFilterBalance] - 64.0f) >= 0) {
    gain1 = 1.0f - x;
    gain2 = 1.0f;
  } else {
    gain1 = 1.0f;
    gain2 = 1.0f + x;
  }
  // A module's control step depends only on its own parameters (the oscillators' also on the
  // pitch): a module whose inputs are the last block's keeps the values it computed then.
  const bool all = !paramsKnown_;
  paramsKnown_ = true;
  // Compares bytes and records the new values. A change in rc alone goes unnoticed until reset.
  const auto changed = [&](int first, int count) {
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
    if (!all && std::memcmp(p + first, lastParams_ + first, bytes) == 0) return false;
    std::memcpy(lastParams_ + first, p + first, bytes);
    return true;
  };
  const bool pitchChanged = all || std::memcmp(&osc[0].pitch, &lastPitch_, sizeof lastPitch_) != 0;
  lastPitch_ = osc[0].pitch;
  // changed must stay left of the ||, since it also records the parameters; skipped on a pitch
  // change, it would later compare against stale values.
  for (int k = 0; k < 3; ++k)
    if (changed(oscillator(k), kOscFields) || pitchChanged) osc[k].updateParameters(p + oscillator(k), rc);
  if (changed(kEnv1, kEnvFields)) env[0].updateParameters(p + kEnv1);
  if (changed(kEnv2, kEnvFields)) env[1].updateParameters(p + kEnv2);
  if (changed(kFilter1, kFilterFields))
    filter[0].updateParameters(p[kFilter1 + kFilterMode], p[kFilter1 + kFilterCutoff], p[kFilter1 + kFilterResonance],
                               rc.rateScale);
  if (changed(kFilter2, kFilterFields))
    filter[1].updateParameters(p[kFilter2 + kFilterMode], p[kFilter2 + kFilterCutoff], p[kFilter2 + kFilterResonance],
                               rc.rateScale);
  if (changed(kLfo1, kLfoFields)) lfo[0].updateParameters(p + kLfo1);
  if (changed(kLfo2, kLfoFields)) lfo[1].updateParameters(p + kLfo2);
  if (changed(kVoiceDistortion, kDistFields)) distortion.updateParameters(p + kVoiceDistortion, rc.rateScale);
}

void Voice::startNote(int noteNumber, int noteVelocity, const RateConstants& rc) {
  note = noteNumber;
  // lastPitch_ is left alone, so the next updateParameters still sees the new pitch as a change.
  for (auto& o : osc) o.pitch = static_cast<float>(note) + transpose;
  velocity = static_cast<float>(noteVelocity);
  gate = 1;
  env[0].state = Envelope::kAttack;
  env[1].state = Envelope::kAttack;
  if (noteStartMode != 0) {
    for (auto& o : osc) o.phase = 0;
  }
  // Only mode 2 starts from silence. In the other modes the amplitude and filter states carry over
  // from the voice's previous note.
  if (noteStartMode == 2) {
    env[0].level = env[1].level = 0.0f;
    amplitude = 0.0f;
    for (int k = 0; k < 3; ++k) osc[k].reset(kSeeds[k]);
    filter[0].reset();
    filter[1].reset();
    distortion.reset();
  }
  for (auto& o : osc) o.updateIncrement(rc);
  lfo[0].keySyncAtNote();
  lfo[1].keySyncAtNote();
  dcBlocker.reset();
}

void Voice::controlTick(const RateConstants& rc) {
  env[0].tick(gate != 0);
  env[1].tick(gate != 0);
  lfo[0].tick();
  lfo[1].tick();
  // Must follow the envelope ticks, as it aims at their new output. From amplitude 0.25 to output
  // 64 (0.5), a blockInverse of 1/128 gives a step of about 0.00195.
  amplitudeStep = (env[0].output / 128.0f - amplitude) * rc.blockInverse;
}

void Voice::renderOscillators(float* a, int n, const float* auxA, const float* auxB, const float* const* noise) {
  std::memset(a, 0, sizeof(float) * static_cast<std::size_t>(n));
  for (int k = 0; k < 3; ++k) {
    if (noise != nullptr && noise[k] != nullptr) osc[k].applyNoise(a, n, noise[k], kNoiseLanes);
    else osc[k].render(a, n, auxA, auxB);
  }
}

void Voice::renderFilters(float* a, float* b, int n) {
  filter[0].stride = filter[1].stride = 1;
  if (routing == 2) {
    // Parallel routing: filter 1 must read the block into b before filter 0 overwrites it in
    // place.
    filter[1].process(a, b, n);
    filter[0].process(a, a, n);
    for (int i = 0; i < n; ++i) a[i] = a[i] * gain1 + b[i] * gain2;
  } else if (routing == 1) {
    filter[0].process(a, a, n);
    filter[1].process(a, a, n);
  } else {
    filter[0].process(a, a, n);
  }
}

int Voice::filterCost() const {
  // The low three bits pick the kernel: mode 14 has 6 there and costs 2. The second filter counts
  // only in the routings where renderFilters runs it.
  const auto cost = [](int mode) { return (mode & 7) == 0 ? 0 : ((mode & 7) < 6 ? 1 : 2); };
  const int first = cost(filter[0].mode);
  const int second = routing == 1 || routing == 2 ? cost(filter[1].mode) : 0;
  return first > second ? first : second;
}

bool Voice::renderShaping(float* a, int n, const RateConstants& rc) {
  distortion.processMono(a, n);
  dcBlocker.processMono(a, n, rc.dcPole);
  // Checked before the amplitude and mixing stages, so a bad block can be dropped before it
  // reaches the channel.
  return dsp::allFinite(a, n);
}

void Voice::applyAmplitude(float* __restrict a, int n) {
  float amp = amplitude;
  const float step = amplitudeStep;
  for (int i = 0; i < n; ++i) {
    a[i] = a[i] * amp;
    amp += step;
  }
  // Stores the level actually reached, from which controlTick computes the next step, so blocks
  // join without a jump.
  amplitude = amp;
}

void Voice::mixInto(float* __restrict channel, const float* __restrict a, int n) const {
  constexpr float e = dsp::kEpsilon;
  const float pl = panLeft, pr = panRight;
  for (int i = 0; i < n; ++i) {
    // The constant is added even for a silent voice, so it builds up with the number of voices
    // mixed.
    channel[2 * i] += a[i] * pl + e;
    channel[2 * i + 1] += a[i] * pr + e;
  }
}

bool Voice::renderInto(float* channel, int n, VoiceScratch& s, const RateConstants& rc) {
  renderOscillators(s.a, n, s.auxA, s.auxB);
  renderFilters(s.a, s.b, n);
  // On failure the amplitude ramp is not advanced either.
  if (!renderShaping(s.a, n, rc)) return false;
  applyAmplitude(s.a, n);
  mixInto(channel, s.a, n);
  return true;
}
