// The formant speech synthesizer: text cursor, frame interpolation and the resonator chain.
// Audio thread only. A text is read up to its terminating zero and never beyond it.
#include "speech/speech_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "core/show_constants.h"
#include "dsp/dsp_math.h"

namespace speech {

namespace {

// Turns the left channel of each block into speech. Once per block controlTick() advances the text
// cursor, picks the phoneme's next frame when a segment ends, and blends the previous and current
// frames into state_.target. process() then ramps state_.current to those targets while it filters
// the samples, so it has to run after controlTick(). Marks in the text stop the cursor until
// noteOn() or noteOff() clears the matching flag.
const char kEmptyText[] = "";

// Applied after each digit, so a long number cannot overflow: "1234" runs 1, 12, 99, 99.
constexpr int kMaxLengthFactor = 99;

// Logarithmic amplitude to linear gain: 70 is unity, every 6 units double.
float amplitudeGain(float a) { return dsp::exp2((a - 70.0f) / 6.0f); }

bool isMark(char c) { return c == '\0' || c == '!' || c == '_'; }

}  // namespace

SpeechSynth::SpeechSynth() {
  state_ = SpeechState{};
  // Must come before reset(), which computes resonator coefficients from both factors.
  prepareTables(show::kSampleRate);
  reset();
}

void SpeechSynth::prepareTables(int sampleRate) {
  const float sr = float(sampleRate > 0 ? sampleRate : show::kSampleRate);
  bandwidthFactor_ = -dsp::kPi / sr;
  angleFactor_ = 2.0f * dsp::kPi / sr;
}

void SpeechSynth::reset() {
  state_ = SpeechState{};
  // Decoded before resetFrameState(), which computes targets from frames_.
  decodeFrameTable(frames_);
  // Needed before the first targets too: the zero left by SpeechState{} would put every formant at
  // 0 Hz.
  state_.formantScale = 1.0f;
  state_.speed = 3;
  resetFrameState();
  selectText(nullptr);
  // Fixed output resonator: 12 000 Hz, bandwidth 4 000 Hz, gain 2.
  const float d = std::exp(bandwidthFactor_ * 4000.0f);
  OutputResonator& out = state_.outputResonator;
  out.c = -d * d;
  out.b = 2.0f * d * std::cos(angleFactor_ * 12000.0f);
  // A constant input settles at a / (1 - b - c), so this makes the gain at 0 Hz exactly 2.
  out.a = (1.0f - out.b - out.c) * 2.0f;
}

// Only the cursor moves: the phoneme being spoken plays on, and a pending wait stays in force.
void SpeechSynth::setTexts(const char* const* slots) {
  for (int k = 0; k < kTextSlots; ++k) state_.texts[k] = slots ? slots[k] : nullptr;
  selectText(state_.texts[0]);
}

void SpeechSynth::rebindTexts(const char* const* slots) {
  auto address = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
  SpeechState& s = state_;
  const char* start = kEmptyText;
  for (int k = 0; k < kTextSlots; ++k) {
    if (s.texts[k] && address(s.texts[k]) == address(s.textStart)) {
      if (slots && slots[k]) start = slots[k];
      break;
    }
  }
  // The match above and this offset both need the old pointers, so they come before the slots are
  // replaced. A cursor 7 characters into the old text lands 7 characters into the new copy.
  std::uintptr_t offset = s.textPos ? address(s.textPos) - address(s.textStart) : 0;
  for (int k = 0; k < kTextSlots; ++k) s.texts[k] = slots ? slots[k] : nullptr;
  s.textPos = s.textPos ? start + offset : nullptr;
  s.textStart = start;
}

void SpeechSynth::selectText(const char* text) {
  state_.textStart = text ? text : kEmptyText;
  state_.textPos = state_.textStart;
}

void SpeechSynth::resetFrameState() {
  state_.previousFrame = kPauseFrame;
  state_.currentFrame = kPauseFrame;
  computeTarget(0.0f);
  // Current values jump to the pause, so nothing ramps over from the earlier sound.
  std::memcpy(state_.current, state_.target, sizeof state_.current);
  // Past the last segment: once the running step and stepsLeft are used up, controlTick() reads
  // the text.
  state_.segment = kPhonemeFrames;
}

void SpeechSynth::controller(int number, int value) {
  if (number == 4) {
    if (value >= 63) {
      // 63 would mean zero blocks per step, a division by zero in the step arithmetic.
      state_.speed = std::max(1, value - 63);
    } else if (value >= 0) {
      resetFrameState();
      selectText(state_.texts[value]);
    }
  } else if (number == 5) {
    // 64 gives 1, 0 about 0.71 and 127 about 1.41. It is heard from the next computeTarget() on.
    state_.formantScale = dsp::exp2((float(value) - 64.0f) / 128.0f);
  }
}

void SpeechSynth::controlTick() {
  SpeechState& s = state_;
  // Returning before interpolate() leaves the targets alone, so the last sound is held while
  // waiting.
  if (s.waitNoteOff || s.waitNoteOn || !s.textPos) return;
  if (s.subStep <= 0) {
    s.subStep = s.speed;
    if (s.stepsLeft > 0) {
      --s.stepsLeft;
    } else {
      // Next segment of the phoneme, or the next item of the text.
      ++s.segment;
      // A negative entry ends a phoneme with fewer frames; the range test comes first to keep the
      // index valid.
      if (s.segment >= kPhonemeFrames || kPhonemes[s.phoneme].frames[s.segment] < 0) {
        const char c = *s.textPos;
        if (c == '\0') {
          s.textPos = s.textStart;
          s.lengthFactor = 1;
          s.subStep = 1;
          s.phoneme = kPausePhoneme;
          s.segment = 0;
          // The text loops. If it is empty or opens with a mark, the pause set above plays first,
          // and the text is read again afterwards.
          if (!isMark(*s.textPos)) readPhoneme();
        } else if (c == '!' || c == '_') {
          (c == '!' ? s.waitNoteOn : s.waitNoteOff) = 1;
          // Stepping over the mark now keeps it from stopping the cursor again after the note
          // releases it.
          ++s.textPos;
          s.stepsLeft = 0;
          s.subStep = 0;
          s.segment = kPhonemeFrames;  // the next tick reads the text again
          return;
        } else {
          readPhoneme();
        }
      }
      startSegment();
    }
  }
  interpolate();
}

void SpeechSynth::readPhoneme() {
  SpeechState& s = state_;
  int factor = 0;
  while (*s.textPos >= '0' && *s.textPos <= '9') {
    factor = std::min(kMaxLengthFactor, factor * 10 + (*s.textPos - '0'));
    ++s.textPos;
  }
  // No digits and "0" both give 1.
  s.lengthFactor = factor > 0 ? factor : 1;
  s.segment = 0;
  if (isMark(*s.textPos)) {
    // Digits right before the end or a mark: a pause, and the mark is read next.
    s.phoneme = kPausePhoneme;
    return;
  }
  // The first match wins, so a longer name has to stand before a shorter one that begins it.
  // Setting bit 0x20 folds capitals, so table names must be lower case.
  for (int e = 0; e < kPausePhoneme; ++e) {
    const char* name = kPhonemes[e].name;
    int k = 0;
    // Stops at the first difference, so a text's terminator (0 | 0x20 is no letter) ends it.
    while (name[k] != '\0' && (s.textPos[k] | 0x20) == name[k]) ++k;
    if (name[k] == '\0') {
      s.phoneme = e;
      s.textPos += k;
      return;
    }
  }
  s.phoneme = kPausePhoneme;
  // Unmatched text is consumed as a pause; otherwise the cursor would stay on it for good.
  ++s.textPos;
}

void SpeechSynth::startSegment() {
  SpeechState& s = state_;
  s.previousFrame = s.currentFrame;
  s.currentFrame = kPhonemes[s.phoneme].frames[s.segment];
  // At least one step, or weightStep would divide by zero. Factor 2, duration 5 and speed 3 give
  // 10 steps, a weightStep of 1/30 and stepsLeft 9.
  const int steps = std::max(1, s.lengthFactor * frames_[s.currentFrame][Dur]);
  s.weightStep = 1.0f / float(steps * s.speed);
  s.stepsLeft = steps - 1;
}

void SpeechSynth::interpolate() {
  SpeechState& s = state_;
  --s.subStep;
  // Blocks left in the segment. With 10 steps at speed 3 the first block has 9 * 3 + 2 = 29, so w
  // falls from 29/30 to 0 at the last.
  const int n = s.stepsLeft * s.speed + s.subStep;
  // A speed change inside a segment can push n past the segment's length: hold w at 1 so the
  // transition never extrapolates beyond the previous frame.
  const float w = std::clamp(float(n) * s.weightStep, 0.0f, 1.0f);
  const int rankPrevious = frames_[s.previousFrame][Rank];
  const int rankCurrent = frames_[s.currentFrame][Rank];
  float t = 0.0f;
  // t is the share of the previous frame, bent by the ranks: at w = 0.5, ranks 10 then 5 give
  // 0.25, while 5 then 10 give 0.71. A current rank of 0 skips the division and switches at once.
  if (w > 0.0f && rankCurrent > 0) t = std::pow(w, float(rankPrevious) / float(rankCurrent));
  computeTarget(t);
}

void SpeechSynth::computeTarget(float t) {
  const std::int16_t* c = frames_[state_.currentFrame];
  const std::int16_t* p = frames_[state_.previousFrame];
  if (std::abs(c[Rank] - p[Rank]) > 8) p = c;  // no transition between distant ranks
  auto v = [&](int i) { return float(c[i]) + float(p[i] - c[i]) * t; };
  const float fs = state_.formantScale;
  setResonator(0, v(FN) * fs, 100.0f, v(AN));
  setResonator(1, v(F1) * fs, v(B1), v(A1));
  setResonator(2, v(F2) * fs, v(B2), v(A2));
  setResonator(3, v(F3) * fs, v(B3), v(A3));
  setResonator(4, 3200.0f * fs, 200.0f, v(A4));
  setResonator(5, 4000.0f * fs, 500.0f, v(A56));
  setResonator(6, 6000.0f * fs, 800.0f, v(A56));
  state_.target[kGainAV] = amplitudeGain(v(AV));
  state_.target[kGainAH] = amplitudeGain(v(AH));
  state_.target[kGainAF] = amplitudeGain(v(AF));
  state_.target[kGainAB] = amplitudeGain(v(AB));
}

// Writes only the targets, which process() ramps to. A wider bandwidth shrinks the pole radius d,
// and the frequency sets its angle. Dividing out the recursion's own gain makes the response at 0
// Hz equal amplitudeGain(amplitude).
void SpeechSynth::setResonator(int index, float frequency, float bandwidth, float amplitude) {
  const float d = std::exp(bandwidthFactor_ * bandwidth);
  float* k = &state_.target[index * 3];
  k[2] = -d * d;
  k[1] = 2.0f * d * std::cos(angleFactor_ * frequency);
  k[0] = (1.0f - k[1] - k[2]) * amplitudeGain(amplitude);
}

// The feedback of 0.75 amplifies 0 Hz by 1 / (1 - 0.75) = 4, which the 0.25 undoes. Each call
// advances the generator, so the two calls per sample in process() draw successive values.
float SpeechSynth::noise() {
  SpeechState& s = state_;
  s.noiseSeed = dsp::nextRandom(s.noiseSeed);
  s.noiseState = dsp::noiseSample(s.noiseSeed) + 0.75f * s.noiseState;
  return 0.25f * s.noiseState;
}

void SpeechSynth::process(float* channelBuffer, int n) {
  if (n <= 0 || !channelBuffer) return;
  SpeechState& s = state_;
  float delta[kControlValues];
  // The step is added before each sample is computed, so the last one reaches the target: from 0
  // to 1 over 4 frames gives 0.25, 0.5, 0.75, 1.
  for (int i = 0; i < kControlValues; ++i) delta[i] = (s.target[i] - s.current[i]) / float(n);
  float* cur = s.current;
  OutputResonator& out = s.outputResonator;
  for (int f = 0; f < n; ++f) {
    for (int i = 0; i < kControlValues; ++i) cur[i] += delta[i];
    const float x = channelBuffer[2 * f];
    const float source = noise() * cur[kGainAH] + x * cur[kGainAV];
    auto resonate = [&](int r, float in) {
      Resonator& res = s.resonators[r];
      const float* k = &cur[r * 3];
      const float y = k[0] * in + k[1] * res.y1 + k[2] * res.y2;
      res.y2 = res.y1;
      res.y1 = y;
      return y;
    };
    const float r0 = resonate(0, source);
    const float r1 = resonate(1, source);
    // Resonators 0 and 1 take the source itself; the others and the direct path take its change
    // since the last sample plus fresh noise.
    const float g = noise() * cur[kGainAF] + source - s.previousSource;
    s.previousSource = source;
    float l = r0 + r1;
    // The parallel outputs are summed with alternating signs: r6 - r5 + r4 - r3 + r2 - (r0 + r1).
    for (int r = 2; r < kResonators; ++r) l = resonate(r, g) - l;
    const float o = g * cur[kGainAB] - l - s.highPass1;
    // Each highPass value slowly follows the signal and is subtracted from it, which removes any
    // constant offset; two stages run in series.
    s.highPass1 += 0.012f * o;
    const float e = o - s.highPass2;
    s.highPass2 += 0.012f * e;
    const float ro = out.a * e + out.b * out.y1 + out.c * out.y2;
    out.y2 = out.y1;
    out.y1 = ro;
    // With a resonator gain of 2 at 0 Hz, subtracting the input leaves low frequencies at 2 - 1 =
    // 1.
    const float y = ro - e;
    channelBuffer[2 * f] = y;
    channelBuffer[2 * f + 1] = y;
  }
}

}  // namespace speech
