// Test helpers for the synthesizer: a tiny patch-bank builder, message buffers, offline render
// and measurements on the rendered audio (FFT peak, block levels). Test thread only.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/show_constants.h"
#include "music/patch_layout.h"
#include "music/song_image_writer.h"
#include "music/synth.h"
#include "support/real_spectrum.h"

namespace kit {

constexpr int kRate = show::kSampleRate;

// One program: voice bytes, channel bytes, a voice limit of 16, modulation entries.
struct Program : PatchProgram {
  Program() { limit = 16; }
};

// A plain patch: oscillator 1 a sine at full volume, filters off, envelope 1 instant attack,
// full sustain, instant release; velocity to envelope 1 amplify, controller 7 to channel volume.
inline Program sineProgram() {
  using namespace patch;
  Program p;
  p.voice.fill(0);
  p.voice[kPan] = 64;        // centre
  p.voice[kTranspose] = 64;  // none
  for (int k = 0; k < 3; ++k) {
    p.voice[oscillator(k) + kOscTranspose] = 64;
    p.voice[oscillator(k) + kOscDetune] = 64;
    p.voice[oscillator(k) + kOscColour] = 64;
  }
  p.voice[oscillator(0) + kOscMode] = 3;  // sine
  p.voice[oscillator(0) + kOscVolume] = 127;
  p.voice[kFilterBalance] = 64;
  p.voice[kVoiceDistortion + kDistGain] = 32;  // input gain 1
  // envelope 1: attack 0, decay 0, sustain 127, sustain time 64, release 127, amplify 0
  p.voice[kEnv1 + kEnvAttack] = 0;
  p.voice[kEnv1 + kEnvDecay] = 0;
  p.voice[kEnv1 + kEnvSustain] = 127;
  p.voice[kEnv1 + kEnvSustainTime] = 64;
  p.voice[kEnv1 + kEnvRelease] = 127;
  p.voice[kEnv1 + kEnvAmplify] = 0;
  p.voice[kEnv2 + kEnvSustainTime] = 64;
  p.voice[kNoteStart] = 1;  // restart oscillator phases
  p.channel.fill(0);
  p.channel[kChorus + kDelayAmount] = 64;  // chorus amount 64: bypassed
  // velocity -> envelope 1 amplify, controller 7 -> channel volume
  p.mods = {{kSourceVelocity, 127, kEnv1 + kEnvAmplify},
            {kSourceController1 + 6, 127, kVoiceParamCount + kVolume}};
  return p;
}

inline std::vector<std::uint8_t> buildBank(const std::vector<Program>& programs) {
  return writePatchBank(std::vector<PatchProgram>(programs.begin(), programs.end()));
}

// Globals with an open master: no reverb/delay, low cut 0, high cut 127 (equaliser bypassed).
inline std::array<std::uint8_t, kGlobalParamCount> openGlobals() {
  std::array<std::uint8_t, kGlobalParamCount> g{};
  g[patch::kMasterHighCut] = 127;
  return g;
}

// A synthesizer on the heap (it is large) set up with a bank and open globals.
struct Rig {
  std::vector<std::uint8_t> bank;
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();
  explicit Rig(const std::vector<Program>& programs, const std::uint8_t* globals = nullptr) {
    bank = buildBank(programs);
    synth->initialise(bank.data(), bank.size(), kRate);
    const auto open = openGlobals();
    synth->setGlobals(globals ? globals : open.data());
  }
  void send(std::vector<std::uint8_t> bytes) {
    bytes.push_back(kEventEnd);
    synth->processEvents(bytes.data());
  }
  // Interleaved stereo.
  std::vector<float> render(int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    synth->renderFrames(out.data(), frames, nullptr, 0);
    return out;
  }
};

inline std::vector<float> leftOf(const std::vector<float>& st, std::size_t from = 0, std::size_t count = SIZE_MAX) {
  std::vector<float> m;
  for (std::size_t i = 2 * from; i + 1 < st.size() && m.size() < count; i += 2) m.push_back(st[i]);
  return m;
}

// Magnitude spectrum (Hann window) of a mono signal; bin k is k * rate / n Hz.
inline std::vector<double> spectrum(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<float> in(x.size());
  for (int i = 0; i < n; ++i) in[i] = x[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
  const std::vector<std::complex<float>> out = testfft::realSpectrum(in);
  std::vector<double> mag(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) mag[k] = std::hypot(out[k].real(), out[k].imag());
  return mag;
}

// Frequency of the strongest spectral peak above minHz, refined by a parabola through the log
// magnitudes of the three bins around it.
inline double peakFrequency(const std::vector<float>& x, double minHz = 20.0) {
  const auto mag = spectrum(x);
  const double binHz = static_cast<double>(kRate) / static_cast<double>(x.size());
  std::size_t best = static_cast<std::size_t>(minHz / binHz) + 1;
  for (std::size_t k = best; k + 1 < mag.size(); ++k)
    if (mag[k] > mag[best]) best = k;
  const double a = std::log(mag[best - 1] + 1e-30), b = std::log(mag[best] + 1e-30),
               c = std::log(mag[best + 1] + 1e-30);
  const double d = 0.5 * (a - c) / (a - 2 * b + c);
  return (static_cast<double>(best) + d) * binHz;
}

// Power in [loHz, hiHz) of a spectrum from spectrum().
inline double bandPower(const std::vector<double>& mag, std::size_t n, double loHz, double hiHz) {
  const double binHz = static_cast<double>(kRate) / static_cast<double>(n);
  double s = 0;
  for (std::size_t k = static_cast<std::size_t>(loHz / binHz); k < mag.size() && k * binHz < hiHz; ++k)
    s += mag[k] * mag[k];
  return s;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double s = 0;
  for (std::size_t i = from; i < from + count && i < x.size(); ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(count));
}

inline double peakAbs(const std::vector<float>& x) {
  double p = 0;
  for (float v : x) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

}  // namespace kit
