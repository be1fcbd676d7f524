// Test helpers for the synthesizer: a tiny patch-bank builder, message buffers, offline render
// and measurements on the rendered audio (FFT peak with FFTW, block levels). Test thread only.
#pragma once
#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "music/synth.h"

namespace kit {

constexpr int kRate = 44100;

// One program: 59 voice bytes, 29 channel bytes, voice limit, modulation entries.
struct Program {
  std::array<std::uint8_t, 59> voice{};
  std::array<std::uint8_t, 29> channel{};
  std::uint8_t limit = 16;
  std::vector<std::array<std::uint8_t, 3>> mods;
};

// A plain patch: oscillator 1 a sine at full volume, filters off, envelope 1 instant attack,
// full sustain, instant release; velocity to envelope 1 amplify, controller 7 to channel volume.
inline Program sineProgram() {
  Program p;
  p.voice.fill(0);
  p.voice[0] = 64;  // centre pan
  p.voice[1] = 64;  // no transpose
  for (int k = 0; k < 3; ++k) {
    p.voice[2 + 6 * k + 2] = 64;  // transpose
    p.voice[2 + 6 * k + 3] = 64;  // detune
    p.voice[2 + 6 * k + 4] = 64;  // colour
  }
  p.voice[2] = 3;     // oscillator 1: sine
  p.voice[7] = 127;   // oscillator 1 volume
  p.voice[27] = 64;   // filter balance
  p.voice[29] = 32;   // distortion input gain 1
  // envelope 1: attack 0, decay 0, sustain 127, sustain time 64, release 127, amplify 0
  p.voice[32] = 0; p.voice[33] = 0; p.voice[34] = 127; p.voice[35] = 64; p.voice[36] = 127; p.voice[37] = 0;
  p.voice[41] = 64;  // envelope 2 sustain time
  p.voice[58] = 1;   // restart oscillator phases
  p.channel.fill(0);
  p.channel[13] = 64;  // chorus amount 64: bypassed
  p.mods = {{0, 127, 37}, {7, 127, 59}};
  return p;
}

inline std::vector<std::uint8_t> buildBank(const std::vector<Program>& programs) {
  std::vector<std::uint8_t> bank(4 * programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::uint32_t off = static_cast<std::uint32_t>(bank.size());
    for (int b = 0; b < 4; ++b) bank[4 * i + b] = static_cast<std::uint8_t>(off >> (8 * b));
    const Program& p = programs[i];
    bank.insert(bank.end(), p.voice.begin(), p.voice.end());
    bank.insert(bank.end(), p.channel.begin(), p.channel.end());
    bank.push_back(p.limit);
    bank.push_back(static_cast<std::uint8_t>(p.mods.size()));
    for (const auto& m : p.mods) bank.insert(bank.end(), m.begin(), m.end());
  }
  return bank;
}

// Globals with an open master: no reverb/delay, low cut 0, high cut 127 (equaliser bypassed).
inline std::array<std::uint8_t, 22> openGlobals() {
  std::array<std::uint8_t, 22> g{};
  g[12] = 127;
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
    bytes.push_back(0xFD);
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
  std::vector<fftwf_complex> out(static_cast<std::size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  std::vector<double> mag(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) mag[k] = std::hypot(out[k][0], out[k][1]);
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
