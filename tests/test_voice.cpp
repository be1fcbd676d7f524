// Voice and sound-module tests, measured on rendered audio: pitch, envelope times, filter
// responses, modulation routing, and the guards against overflow, division by zero and runaway
// feedback. Runs on the test thread; each case renders well under a second of audio.
#include <gtest/gtest.h>
#include <array>

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/dsp_math.h"
#include "music/filter_lanes.h"
#include "music/voice.h"
#include "support/synth_test_kit.h"

using kit::Program;
using kit::Rig;

namespace {

// Renders one held note of a program and returns the left channel.
std::vector<float> renderNote(const Program& p, int note, int frames, int velocity = 127,
                              std::vector<std::uint8_t> before = {}) {
  Rig rig({p});
  if (!before.empty()) rig.send(before);
  rig.send({0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
  return kit::leftOf(rig.render(frames));
}

// Amplitude of the test sine in each 128-frame block: RMS * sqrt(2). The envelope notes play a
// sine of period 32 samples (note 101, detune -30/128), four whole periods per block; a block's
// value is the amplitude at its midpoint, time (b + 0.5) blocks.
constexpr int kEnvNote = 101;
constexpr std::uint8_t kEnvDetune = 34;
std::vector<double> blockLevels(const std::vector<float>& x) {
  std::vector<double> out;
  for (std::size_t b = 0; b + 128 <= x.size(); b += 128) out.push_back(kit::rms(x, b, 128) * std::sqrt(2.0));
  return out;
}

// Time in blocks (block midpoints, linear between them) at which the levels first cross
// `level`, going down (falling) or up.
double crossing(const std::vector<double>& levels, double level, bool falling) {
  for (std::size_t k = 1; k < levels.size(); ++k) {
    const double a = levels[k - 1], b = levels[k];
    if (falling ? (a > level && b <= level) : (a < level && b >= level))
      return static_cast<double>(k - 1) + 0.5 + (a - level) / (a - b);
  }
  return -1;
}

Program envelopeProgram() {
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscDetune] = kEnvDetune;
  return p;
}

// Amplitude of envelope level 128: a held note at sustain 127, scaled.
double fullLevel() {
  static const double level = [] {
    const auto levels = blockLevels(renderNote(envelopeProgram(), kEnvNote, 128 * 8));
    return levels.back() * 128.0 / 127.0;
  }();
  return level;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pitch: pitch 60 is 130.81 Hz (an octave below concert pitch), 12 semitones per octave.

struct PitchCase {
  int mode;        // oscillator mode
  int note;
  int oscTranspose, detune, voiceTranspose;
  double hz;       // 130.81278 * 2^((note + transposes - 60) / 12)
};

void PrintTo(const PitchCase& c, std::ostream* os) {
  *os << "mode " << c.mode << " note " << c.note << " -> " << c.hz << " Hz";
}

class OscillatorPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(OscillatorPitch, FftPeakAtThePitchArithmetic) {
  const PitchCase c = GetParam();
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscMode] = static_cast<std::uint8_t>(c.mode);
  p.voice[patch::oscillator(0) + patch::kOscTranspose] = static_cast<std::uint8_t>(c.oscTranspose);
  p.voice[patch::oscillator(0) + patch::kOscDetune] = static_cast<std::uint8_t>(c.detune);
  p.voice[patch::kTranspose] = static_cast<std::uint8_t>(c.voiceTranspose);
  const auto left = renderNote(p, c.note, 1024 + 16384);
  const std::vector<float> tail(left.begin() + 1024, left.end());
  EXPECT_NEAR(kit::peakFrequency(tail), c.hz, c.hz * 0.002) << "mode " << c.mode << " note " << c.note;
}

INSTANTIATE_TEST_SUITE_P(
    Notes, OscillatorPitch,
    ::testing::Values(PitchCase{3, 60, 64, 64, 64, 130.81278}, PitchCase{3, 69, 64, 64, 64, 220.0},
                      PitchCase{3, 81, 64, 64, 64, 440.0}, PitchCase{3, 57, 76, 64, 64, 220.0},
                      PitchCase{3, 69, 64, 128, 64, 226.45},  // +0.5 semitone detune
                      PitchCase{3, 69, 64, 64, 52, 110.0},    // voice transpose -12
                      PitchCase{1, 69, 64, 64, 64, 220.0},    // triangle (colour 64)
                      PitchCase{2, 69, 64, 64, 64, 220.0},    // square (colour 64)
                      PitchCase{5, 69, 64, 64, 64, 220.0}));  // phase mod of nothing: a sine

// ---------------------------------------------------------------------------------------------
// Envelope times, in 128-frame blocks, from the parameter formulas.

TEST(Envelope, AttackRisesLinearlyOverTheGivenBlocks) {
  // attackStep = 2^(7 - 0.09375 * Pa) per block from the note-on: Pa 64 gives 2, so half level
  // (64) after 32 blocks and full after 64; Pa 32 gives 16: half after 4, full after 8.
  struct Case { int pa; double halfBlock, fullBlock; } cases[] = {{64, 32, 64}, {32, 4, 8}};
  for (const auto& c : cases) {
    Program p = envelopeProgram();
    p.voice[patch::kEnv1 + patch::kEnvAttack] = static_cast<std::uint8_t>(c.pa);
    const auto levels = blockLevels(renderNote(p, kEnvNote, 128 * 80));
    EXPECT_NEAR(crossing(levels, 0.5 * fullLevel(), false), c.halfBlock, 0.5) << "attack " << c.pa;
    EXPECT_NEAR(crossing(levels, 0.95 * fullLevel(), false), 0.95 * c.fullBlock, 0.5) << "attack " << c.pa;
  }
}

TEST(Envelope, DecayAndSustainFollowTheirFactors) {
  struct Case { int pd, ps, pst; } cases[] = {{64, 0, 64}, {40, 0, 64}, {32, 64, 64}, {40, 127, 32}};
  for (const auto& c : cases) {
    Program p = envelopeProgram();
    p.voice[patch::kEnv1 + patch::kEnvDecay] = static_cast<std::uint8_t>(c.pd);
    p.voice[patch::kEnv1 + patch::kEnvSustain] = static_cast<std::uint8_t>(c.ps);
    p.voice[patch::kEnv1 + patch::kEnvSustainTime] = static_cast<std::uint8_t>(c.pst);
    const auto levels = blockLevels(renderNote(p, kEnvNote, 128 * 120));
    const double decayFactor = 1.0 - std::exp2(11.0 * (-c.pd / 128.0));
    const double sustainFactor = std::exp2(0.0019375 * (c.pst - 64));
    if (c.ps == 0) {
      // Level 128 at time 1 (attack 0), then 128 * decayFactor^(t - 1).
      const double half = 1.0 + std::log(0.5) / std::log(decayFactor);
      EXPECT_NEAR(crossing(levels, 0.5 * fullLevel(), true), half, 0.5) << "decay " << c.pd;
    } else if (c.pst == 64) {
      EXPECT_NEAR(levels.back() / fullLevel(), c.ps / 128.0, 0.01) << "sustain " << c.ps;
    } else {
      // Sustain 127 is reached at once, then the level shrinks by sustainFactor per block.
      EXPECT_NEAR(levels[110] / levels[10], std::pow(sustainFactor, 100.0), 0.01) << "sustain time " << c.pst;
    }
  }
}

TEST(Envelope, SustainTimeAbove64GrowsToFullLevel) {
  Program p = envelopeProgram();
  p.voice[patch::kEnv1 + patch::kEnvSustain] = 64;
  p.voice[patch::kEnv1 + patch::kEnvDecay] = 32;
  p.voice[patch::kEnv1 + patch::kEnvSustainTime] = 127;  // sustainFactor 2^(0.0019375 * 63) = 1.0882 per block
  const auto levels = blockLevels(renderNote(p, kEnvNote, 128 * 60));
  EXPECT_NEAR(levels.back() / fullLevel(), 1.0, 0.01);
}

TEST(Envelope, ReleaseAfterNoteOffHalvesAtTheReleaseFactor) {
  for (int pr : {48, 64, 80}) {
    Program p = envelopeProgram();
    p.voice[patch::kEnv1 + patch::kEnvRelease] = static_cast<std::uint8_t>(pr);
    Rig rig({p});
    rig.send({0x90, kEnvNote, 127});
    const auto held = blockLevels(kit::leftOf(rig.render(128 * 20)));
    rig.send({0x80, kEnvNote, 0});
    const auto levels = blockLevels(kit::leftOf(rig.render(128 * 200)));
    const double releaseFactor = 1.0 - std::exp2(11.0 * (-pr / 128.0));
    // From the note-off the level is L * releaseFactor^t.
    const double half = std::log(0.5) / std::log(releaseFactor);
    std::vector<double> all = {held.back()};
    all.insert(all.end(), levels.begin(), levels.end());
    EXPECT_NEAR(crossing(all, 0.5 * held.back(), true) - 1.0, half, 0.5) << "release " << pr;
  }
}

// ---------------------------------------------------------------------------------------------
// Filters on white noise: the state-variable filter run twice per sample has its corner near
// F * sr / pi (F = 2^(10 * (cutoff/128 - 1))): cutoff 64 gives F = 1/32, about 439 Hz.

struct FilterCase {
  int mode, cutoff;
  double stopLo, stopHi, passLo, passHi;  // bands, Hz
  double maxDb;                           // stop band power density relative to the pass band
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << "mode " << c.mode << " cutoff " << c.cutoff; }

class FilterResponse : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterResponse, AttenuatesOnTheStopSide) {
  const FilterCase c = GetParam();
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscMode] = 4;    // noise
  p.voice[patch::oscillator(0) + patch::kOscColour] = 0;    // colour 0: white
  p.voice[patch::kFilter1 + patch::kFilterMode] = static_cast<std::uint8_t>(c.mode);
  p.voice[patch::kFilter1 + patch::kFilterCutoff] = static_cast<std::uint8_t>(c.cutoff);
  p.voice[patch::kFilter1 + patch::kFilterResonance] = 0;   // no resonance
  const auto left = renderNote(p, 60, 16384 + 1024);
  const std::vector<float> x(left.begin() + 1024, left.end());
  const auto mag = kit::spectrum(x);
  const double stop = kit::bandPower(mag, x.size(), c.stopLo, c.stopHi) / (c.stopHi - c.stopLo);
  const double pass = kit::bandPower(mag, x.size(), c.passLo, c.passHi) / (c.passHi - c.passLo);
  EXPECT_LT(10.0 * std::log10(stop / pass), c.maxDb) << "mode " << c.mode;
}

// Cutoff 64: F = 1/32, corner about 439 Hz; cutoff 96: F = 2^-2.5, corner about 2.5 kHz. The
// ladder's high-pass (input minus the four-pole low-pass) falls only 6 dB per octave.
INSTANTIATE_TEST_SUITE_P(Modes, FilterResponse,
                         ::testing::Values(FilterCase{1, 64, 1756, 3512, 55, 220, -20},
                                           FilterCase{6, 64, 1756, 3512, 55, 220, -30},
                                           FilterCase{3, 96, 40, 150, 5000, 15000, -30},
                                           FilterCase{7, 96, 40, 150, 5000, 15000, -10},
                                           FilterCase{2, 64, 3000, 6000, 300, 600, -15}));

TEST(Filter, UnfilteredNoiseIsFlat) {
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscMode] = 4;
  p.voice[patch::oscillator(0) + patch::kOscColour] = 0;
  const auto left = renderNote(p, 60, 16384 + 1024);
  const std::vector<float> x(left.begin() + 1024, left.end());
  const auto mag = kit::spectrum(x);
  const double lo = kit::bandPower(mag, x.size(), 200, 2000) / 1800;
  const double hi = kit::bandPower(mag, x.size(), 5000, 15000) / 10000;
  EXPECT_NEAR(10.0 * std::log10(hi / lo), 0.0, 1.5);
}

// ---------------------------------------------------------------------------------------------
// Modulation matrix: value = source * 2 * (amount - 64) / 128 added to the destination.

struct RouteCase {
  std::uint8_t source, amount;
  std::uint8_t controllerValue;  // sent as controller `source` when 1 <= source <= 7
  int note;
  double hz;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << "source " << int(c.source) << " amount " << int(c.amount) << " -> " << c.hz << " Hz";
}

class ModulationRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ModulationRoute, SourceMovesOscillatorTranspose) {
  const RouteCase c = GetParam();
  Program p = kit::sineProgram();
  p.mods.push_back({c.source, c.amount, 4});  // destination 4: oscillator 1 transpose
  std::vector<std::uint8_t> before;
  if (c.source >= 1 && c.source <= 7) before = {0xB0, c.source, c.controllerValue};
  const auto left = renderNote(p, c.note, 1024 + 16384, 127, before);
  const std::vector<float> tail(left.begin() + 1024, left.end());
  EXPECT_NEAR(kit::peakFrequency(tail), c.hz, c.hz * 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, ModulationRoute,
    ::testing::Values(RouteCase{1, 96, 24, 69, 440.0},    // +0.5 * 24 = +12 semitones
                      RouteCase{1, 32, 24, 69, 110.0},    // -0.5 * 24 = -12
                      RouteCase{2, 80, 24, 69, 311.13},   // +0.25 * 24 = +6
                      RouteCase{12, 72, 0, 60, 155.56},   // key: 2*(60-48)=24, * 0.125 = +3
                      RouteCase{1, 96, 0, 69, 220.0}));   // controller at 0: no change

TEST(Modulation, VelocityScalesTheLevelThroughEnvelopeAmplify) {
  // Envelope 1 amplify = 0 + velocity * 2 * 63 / 128 / 128, so the level is proportional.
  Program p = kit::sineProgram();
  const auto loud = renderNote(p, 81, 8192, 127);
  const auto soft = renderNote(p, 81, 8192, 64);
  EXPECT_NEAR(kit::rms(soft, 4096, 4096) / kit::rms(loud, 4096, 4096), 64.0 / 127.0, 0.005);
}

TEST(Modulation, DestinationClampsAtZeroAndAt128) {
  // Transpose pushed far down by the matrix is clamped to 0 (-64 semitones): 130.81 * 2^(9-64)/12..
  Program p = kit::sineProgram();
  p.voice[patch::kTranspose] = 64;
  p.mods.push_back({1, 0, 1});  // controller 1 * -1 onto the voice transpose
  const auto left = renderNote(p, 117, 1024 + 16384, 127, {0xB0, 1, 100});
  const std::vector<float> tail(left.begin() + 1024, left.end());
  // note 117 - 64 = pitch 53: 130.81 * 2^(-7/12)
  EXPECT_NEAR(kit::peakFrequency(tail), 130.81278 * std::pow(2.0, -7.0 / 12.0), 0.3);
}

// ---------------------------------------------------------------------------------------------
// Edge cases of the oscillators and the guards.

TEST(Oscillator, ColourZeroSawFallsAndColour128MatchesIt) {
  RateConstants rc = RateConstants::forSampleRate(44100);
  float params[6] = {1, 0, 64, 64, 0, 128};
  Oscillator a, b;
  a.reset(1);
  b.reset(1);
  a.pitch = b.pitch = 69;
  a.updateParameters(params, rc);
  params[4] = 128;
  b.updateParameters(params, rc);
  EXPECT_EQ(b.colour, 0u);
  std::vector<float> x(2000, 0.0f), y(2000, 0.0f);
  a.render(x.data(), 2000, nullptr, nullptr);
  b.render(y.data(), 2000, nullptr, nullptr);
  EXPECT_EQ(x, y);
  int rises = 0;  // rising runs: a falling saw at 220 Hz jumps up once per period
  for (int i = 2; i < 2000; ++i) rises += x[i] > x[i - 1] && x[i - 1] <= x[i - 2];
  // about 2000 * 220 / 44100 = 10 periods
  EXPECT_LE(rises, 11);
  EXPECT_GE(rises, 9);
}

TEST(Oscillator, TinyColoursAndIncrementsStayFinite) {
  RateConstants rc = RateConstants::forSampleRate(44100);
  for (int mode : {1, 2}) {
    for (std::uint32_t colour : {1u, 300u, 511u, 512u}) {
      for (float pitch : {-200.0f, 0.0f, 69.0f, 300.0f}) {
        float params[6] = {static_cast<float>(mode), 0, 64, 64, 0, 128};
        Oscillator o;
        o.reset(1);
        o.pitch = pitch;
        o.updateParameters(params, rc);
        o.colour = colour;
        EXPECT_GE(o.increment, 512u);
        EXPECT_LE(o.increment, 0x80000000u);
        std::vector<float> x(1000, 0.0f);
        o.render(x.data(), 1000, nullptr, nullptr);
        for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 3.0f)
            << "mode " << mode << " colour " << colour << " pitch " << pitch << " value " << v;
      }
    }
  }
}

TEST(Oscillator, PhaseModulationByALoudModulatorStaysWithinItsVolume) {
  // Oscillator 1 a full sine, oscillator 2 phase modulation with it: the argument goes negative.
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(1) + patch::kOscMode] = 5;
  p.voice[patch::oscillator(1) + patch::kOscVolume] = 128;
  p.voice[patch::oscillator(0) + patch::kOscVolume] = 127;
  const auto left = renderNote(p, 69, 8192);
  // Oscillator 2 replaces the sum with volume 1; the output gain chain is below 1.
  EXPECT_LT(kit::peakAbs(left), 1.0);
  EXPECT_GT(kit::peakAbs(left), 0.3);
  EXPECT_NEAR(dsp::sinApprox(-1.0f), std::sin(-1.0f), 2e-4);
  EXPECT_NEAR(dsp::sinApprox(-5.0f), std::sin(-5.0f), 2e-4);
  EXPECT_NEAR(dsp::sinApprox(20.0f), std::sin(20.0f), 2e-4);
}

TEST(Filter, LadderAtFullCutoffAndResonanceStaysBoundedOnALoudInput) {
  Program p = kit::sineProgram();
  for (int k = 0; k < 3; ++k) {
    p.voice[patch::oscillator(k) + patch::kOscMode] = 1;  // three saws
    p.voice[patch::oscillator(k) + patch::kOscVolume] = 127;
  }
  p.voice[patch::kFilter1 + patch::kFilterMode] = 6;
  p.voice[patch::kFilter1 + patch::kFilterCutoff] = 127;
  p.voice[patch::kFilter1 + patch::kFilterResonance] = 127;
  const auto left = renderNote(p, 100, 22050);
  for (float v : left) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(kit::peakAbs(left), 4.0);
  EXPECT_GT(kit::peakAbs(left), 0.01);
}

TEST(Distortion, DecimatorAtRate128FollowsEverySample) {
  Distortion d;
  d.reset();
  const float p[4] = {4, 32, 128, 0};
  d.updateParameters(p, 1.0f);
  EXPECT_EQ(d.holdRate, 0u);
  std::vector<float> x(64);
  for (int i = 0; i < 64; ++i) x[i] = 0.01f * static_cast<float>(i);
  auto y = x;
  d.processMono(y.data(), 64);
  EXPECT_EQ(x, y);
}

TEST(Distortion, CrusherClampsALoudInput) {
  Distortion d;
  d.reset();
  const float p[4] = {3, 128, 0, 0};  // gain 2^6, 1 step, no mask
  d.updateParameters(p, 1.0f);
  float x[4] = {1e6f, -1e6f, std::numeric_limits<float>::infinity(), 0.0f};
  d.processMono(x, 4);
  EXPECT_FLOAT_EQ(x[0], 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(x[1], -32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(x[2], 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(x[3], 0.0f);
}

TEST(Oscillator, PhaseModulationRemainderIsTheLibraryRemainder) {
  // The sine of the phase modulation takes its remainder by 2*pi with exact subtractions below
  // 4 * 2*pi; every float there (and the edges, negatives, far values, NaN) must match std::fmod.
  std::vector<float> xs = {0.0f, -0.0f, dsp::kTwoPi, 2.0f * dsp::kTwoPi, 4.0f * dsp::kTwoPi, -dsp::kTwoPi, 1e9f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float x = 1e-3f; x < 5.0f * dsp::kTwoPi; x = std::nextafter(x, 100.0f) + x * 1e-5f) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  for (float x : xs) {
    const float want = std::fmod(x, dsp::kTwoPi), got = dsp::fmodTwoPi(x);
    std::uint32_t a, b;
    std::memcpy(&a, &want, 4);
    std::memcpy(&b, &got, 4);
    ASSERT_EQ(a, b) << x;
  }
}

TEST(Oscillator, ABlockEqualsTheSameSamplesOneAtATime) {
  // Blocks run saw, pulse and sine four samples at a time (the steady stretches of saw and pulse
  // apart from the samples around the wrap and the colour); one sample at a time runs the
  // one-value forms. Colours 0, mid and near full, slow and fast phases, added and ring.
  for (const int mode : {1, 2, 3}) {
    for (const std::uint32_t colour : {0u, 0x5A000000u, 0xFFFFF000u}) {
      for (const std::uint32_t increment : {0x00123456u, 0x0ABCDEF1u, 0x7FFFFFFFu}) {
        for (const int ring : {0, 1}) {
          Oscillator block;
          block.reset(1);
          block.mode = mode;
          block.ringMod = ring;
          block.volume = 0.7f;
          block.colour = colour;
          block.increment = increment;
          block.phase = 0xFFF00000u;
          Oscillator single = block;
          std::vector<float> a(203), b;
          for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5f * std::cos(0.2f * static_cast<float>(i));
          b = a;
          block.render(a.data(), static_cast<int>(a.size()), nullptr, nullptr);
          for (float& x : b) single.render(&x, 1, nullptr, nullptr);
          EXPECT_EQ(block.phase, single.phase);
          for (std::size_t i = 0; i < a.size(); ++i) {
            std::uint32_t x, y;
            std::memcpy(&x, &a[i], 4);
            std::memcpy(&y, &b[i], 4);
            ASSERT_EQ(x, y) << "mode " << mode << ", colour " << colour << ", increment " << increment << ", ring "
                            << ring << ", sample " << i;
          }
        }
      }
    }
  }
}

TEST(Oscillator, PhaseModulationOnABlockEqualsTheOneSampleFormula) {
  // The block runs four samples at a time while the arguments stay in [0, 4 * 2*pi); modulators
  // that push them below 0 or past it (and a NaN) take the one-by-one path for their samples.
  for (const int ring : {0, 1}) {
    Oscillator o;
    o.reset(1);
    o.mode = 5;
    o.ringMod = ring;
    o.volume = 0.8f;
    o.increment = 0x3456789u;
    o.phase = 0xF0000000u;
    std::vector<float> buf(131);
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = 1.7f * std::sin(0.3f * static_cast<float>(i));
    buf[9] = -2.0f;
    buf[40] = 7.5f;
    buf[77] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> want = buf;
    std::uint32_t ph = o.phase;
    for (float& w : want) {
      const float r = o.volume * dsp::sinApprox(dsp::kTwoPi * (1.0f + dsp::ramp(ph) + 2.0f * w));
      w = ring ? w * r : r;
      ph += o.increment;
    }
    o.render(buf.data(), static_cast<int>(buf.size()), nullptr, nullptr);
    EXPECT_EQ(o.phase, ph);
    for (std::size_t i = 0; i < buf.size(); ++i) {
      std::uint32_t a, b;
      std::memcpy(&a, &want[i], 4);
      std::memcpy(&b, &buf[i], 4);
      ASSERT_EQ(a, b) << "ring " << ring << ", sample " << i;
    }
  }
}

TEST(Distortion, OverdriveAndClipOnABlockEqualTheOneValueFormulas) {
  // The block runs eight values at a time with both branches of the arctangent; every value must
  // equal the formula applied to it alone: around the branch point 1, far out, zeros of both
  // signs, NaN, and a block length that leaves a tail.
  std::vector<float> in;
  for (int i = 0; i < 61; ++i) in.push_back(-3.0f + 0.1f * static_cast<float>(i));
  for (float x : {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, 1.0000001f, 1e30f, -1e30f,
                  std::numeric_limits<float>::quiet_NaN()})
    in.push_back(x);
  for (int mode = 1; mode <= 2; ++mode) {
    Distortion d;
    d.reset();
    const float p[4] = {static_cast<float>(mode), 40, 100, 70};
    d.updateParameters(p, 1.0f);
    std::vector<float> out = in, stereo = in;
    d.processMono(out.data(), static_cast<int>(out.size()));
    d.processStereo(stereo.data(), static_cast<int>(stereo.size() / 2));  // an even count
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float u = in[i] * d.inputGain + d.bias;
      const float clipped = u < -1.0f ? -1.0f : (u > 1.0f ? 1.0f : u);
      const float want = (mode == 1 ? dsp::atanApprox(u) : clipped) * d.outGain;
      std::uint32_t a, b, c;
      std::memcpy(&a, &want, 4);
      std::memcpy(&b, &out[i], 4);
      std::memcpy(&c, &stereo[i], 4);
      EXPECT_EQ(a, b) << "mode " << mode << " input " << in[i];
      EXPECT_EQ(a, c) << "stereo, mode " << mode << " input " << in[i];
    }
  }
}

TEST(Distortion, StereoFilterModeKeepsTheSidesApart) {
  // Filter mode on interleaved stereo walks each side with a stride of 2 elements.
  Distortion stereo, mono;
  stereo.reset();
  mono.reset();
  const float p[4] = {5, 32, 64, 0};  // internal low-pass
  stereo.updateParameters(p, 1.0f);
  mono.updateParameters(p, 1.0f);
  std::vector<float> frames(512, 0.0f), left(256);
  for (int i = 0; i < 256; ++i) frames[2 * i] = left[i] = (i % 17 < 8) ? 0.5f : -0.5f;
  stereo.processStereo(frames.data(), 256);
  mono.processMono(left.data(), 256);
  for (int i = 0; i < 256; ++i) {
    ASSERT_FLOAT_EQ(frames[2 * i], left[i]);
    ASSERT_LT(std::fabs(frames[2 * i + 1]), 1e-4f);  // only the guard's trace
  }
}

TEST(Voice, NonFiniteBlockAddsNothing) {
  RateConstants rc = RateConstants::forSampleRate(44100);
  auto p = kit::sineProgram();
  float params[kVoiceParamCount];
  for (int i = 0; i < kVoiceParamCount; ++i) params[i] = p.voice[i];
  params[patch::kFilter1 + patch::kFilterMode] = 1;  // low-pass
  params[patch::kEnv1 + patch::kEnvAmplify] = 128;
  auto voice = std::make_unique<Voice>();
  voice->reset();
  voice->updateParameters(params, rc);
  voice->startNote(69, 127, rc);
  voice->controlTick(rc);
  voice->filter[0].low = std::numeric_limits<float>::quiet_NaN();
  auto scratch = std::make_unique<VoiceScratch>();
  std::vector<float> channel(256, 0.25f);
  EXPECT_FALSE(voice->renderInto(channel.data(), 128, *scratch, rc));
  for (float v : channel) ASSERT_EQ(v, 0.25f);
}

TEST(Filter, LanesMatchSingleFiltersBitForBit) {
  // Every mode on all lanes, then lanes of mixed modes (both kernels at once, pass-through lanes);
  // each set alone, then two to four sets in one loop (of the same kernels and of different ones),
  // and a set of ladders (on all lanes, or on the low four alone) with one to three sets of
  // state-variable filters.
  std::vector<std::array<int, kLanes>> modeSets;
  for (int mode = 0; mode < 8; ++mode) modeSets.push_back({mode, mode, mode, mode, mode, mode, mode, mode});
  modeSets.push_back({0, 1, 2, 3, 4, 5, 6, 7});
  modeSets.push_back({6, 1, 1, 3, 0, 7, 5, 2});
  modeSets.push_back({7, 0, 0, 6, 0, 0, 0, 0});
  std::vector<std::vector<int>> runs;
  for (int k = 0; k < static_cast<int>(modeSets.size()); ++k) runs.push_back({k});
  runs.insert(runs.end(), {{1, 2, 3, 4}, {6, 7, 10, 6}, {8, 9, 8, 9}, {8, 9, 9}, {1, 6, 8, 0}, {5, 6, 7}, {2, 10}});
  const std::size_t ladderRuns = runs.size();
  runs.insert(runs.end(), {{10, 1, 2, 3}, {6, 5}, {10, 4, 0}, {7, 2, 3}});
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    const int count = static_cast<int>(run.size());
    std::vector<Filter> single(kLanes * count), laned(kLanes * count);
    std::vector<std::vector<float>> in(kLanes * count), out(kLanes * count), buf(count);
    std::vector<Filter*> lanes(kLanes * count);
    for (int k = 0; k < count; ++k) {
      buf[k].resize(kLanes * 150);
      for (int l = 0; l < kLanes; ++l) {
        const int j = kLanes * k + l, mode = modeSets[run[k]][l];
        single[j].reset();
        single[j].updateParameters(static_cast<float>(mode), 40.0f + 10.0f * l + 3.0f * k, 15.0f * l, 1.0f);
        laned[j] = single[j];
        lanes[j] = &laned[j];
        in[j].resize(300);
        for (int i = 0; i < 300; ++i)
          in[j][i] = std::sin(0.05f * (j + 1) * i) + ((i * (l + 3)) % 7 == 0 ? 0.8f : 0.0f);
        out[j] = in[j];
      }
    }
    for (int block = 0; block < 2; ++block) {  // the state carries from block to block
      Filter* const* f[4];
      const float* from[4];
      float* to[4];
      for (int k = 0; k < count; ++k) {
        for (int l = 0; l < kLanes; ++l) {
          const int j = kLanes * k + l;
          single[j].process(in[j].data() + 150 * block, out[j].data() + 150 * block, 150);
          for (int i = 0; i < 150; ++i) buf[k][kLanes * i + l] = in[j][150 * block + i];
        }
        f[k] = lanes.data() + kLanes * k;
        from[k] = to[k] = buf[k].data();
      }
      if (r >= ladderRuns)
        ASSERT_TRUE(processLadderAndSvfLanes(f[0], from[0], to[0], f + 1, from + 1, to + 1, count - 1, 150));
      else if (count == 1) processFilterLanes(lanes.data(), buf[0].data(), buf[0].data(), 150);
      else processFilterLaneSets(f, from, to, count, 150);
      for (int k = 0; k < count; ++k)
        for (int i = 0; i < 150; ++i)
          for (int l = 0; l < kLanes; ++l)
            ASSERT_EQ(buf[k][kLanes * i + l], out[kLanes * k + l][150 * block + i])
                << "run of " << count << ", set " << k << ", mode " << modeSets[run[k]][l] << " lane " << l;
    }
  }
}

TEST(VoiceGroups, AVoiceAmongSevenOthersSoundsAsItDoesAlone) {
  // The engine runs up to eight voices side by side (filters of any modes, noise oscillators,
  // overdrive and clip, DC blockers, amplitude ramps; channel DC blockers across channels), and
  // up to four groups of eight in one loop. One note alone must come out sample for sample as the
  // same note with seven (or 31) silent companions of the same patch on channels 1-7 (controller 7
  // at 0), which share its lanes.
  using namespace patch;
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::uint8_t>> bytes;
  };
  const Case cases[] = {
      {"ladder low, overdrive", {{kFilter1 + kFilterMode, 6}, {kFilter1 + kFilterCutoff, 70}, {kFilter1 + kFilterResonance, 90},
                                 {kVoiceDistortion + kDistMode, 1}, {kVoiceDistortion + kDistGain, 56},
                                 {kVoiceDistortion + kDistParam1, 100}, {kVoiceDistortion + kDistParam2, 70}}},
      {"saw and pulse, band pass", {{oscillator(0) + kOscMode, 1}, {oscillator(0) + kOscColour, 30},
                                    {oscillator(1) + kOscMode, 2}, {oscillator(1) + kOscVolume, 90},
                                    {kFilter1 + kFilterMode, 2}, {kFilter1 + kFilterCutoff, 80}, {kFilter1 + kFilterResonance, 70}}},
      {"low pass into ladder high pass", {{oscillator(0) + kOscMode, 1}, {kFilterRouting, 1}, {kFilter1 + kFilterMode, 1},
                                          {kFilter1 + kFilterCutoff, 90}, {kFilter2 + kFilterMode, 7}, {kFilter2 + kFilterCutoff, 40}}},
      {"parallel low and high pass", {{oscillator(0) + kOscMode, 2}, {kFilterRouting, 2}, {kFilterBalance, 90},
                                      {kFilter1 + kFilterMode, 1}, {kFilter1 + kFilterCutoff, 60},
                                      {kFilter2 + kFilterMode, 3}, {kFilter2 + kFilterCutoff, 100}}},
      {"noise, ring sine, clip", {{oscillator(0) + kOscMode, 4}, {oscillator(0) + kOscColour, 20},
                                  {oscillator(1) + kOscMode, 3}, {oscillator(1) + kOscRing, 1}, {oscillator(1) + kOscVolume, 127},
                                  {oscillator(2) + kOscMode, 4}, {oscillator(2) + kOscVolume, 60},
                                  {kVoiceDistortion + kDistMode, 2}, {kVoiceDistortion + kDistGain, 60}, {kVoiceDistortion + kDistParam1, 110}}},
      {"decimator, notch", {{oscillator(0) + kOscMode, 1}, {kFilter1 + kFilterMode, 4}, {kFilter1 + kFilterCutoff, 70},
                            {kVoiceDistortion + kDistMode, 4}, {kVoiceDistortion + kDistParam1, 90}}},
  };
  for (const bool companions31 : {false, true}) {
    for (const auto& c : cases) {
      Program p = kit::sineProgram();
      p.voice[kEnv1 + kEnvRelease] = 100;
      for (const auto& [index, value] : c.bytes) p.voice[index] = value;
      Rig alone({p, p});
      Rig shared({p, p});
      std::vector<std::uint8_t> companions;
      for (std::uint8_t ch = 1; ch < 8; ++ch) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(0xC0 | ch), 1, static_cast<std::uint8_t>(0xB0 | ch), 7, 0};
        companions.insert(companions.end(), std::begin(b), std::end(b));
        for (int k = 0; k < (companions31 ? 4 + (ch <= 3) : 1); ++k) {
          const std::uint8_t note[] = {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(40 + 5 * ch + k), 100};
          companions.insert(companions.end(), std::begin(note), std::end(note));
        }
      }
      shared.send(companions);
      for (Rig* rig : {&alone, &shared}) rig->send({0x90, 57, 110});
      std::vector<float> a = alone.render(3000), b = shared.render(3000);
      for (Rig* rig : {&alone, &shared}) rig->send({0x80, 57, 0});
      const auto tailA = alone.render(3000), tailB = shared.render(3000);
      a.insert(a.end(), tailA.begin(), tailA.end());
      b.insert(b.end(), tailB.begin(), tailB.end());
      double level = 0;
      for (float x : a) level = std::max(level, std::fabs(static_cast<double>(x)));
      EXPECT_GT(level, 1e-3) << c.name;  // the note is heard
      for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << c.name << (companions31 ? ", 31 companions" : "") << ", sample " << i;
    }
  }
}

TEST(Lfo, OneShotStopsAtTheEndOfItsFirstCycle) {
  // Saw at rate 128: 2^30 per block, a quarter cycle; one-shot holds the end value 1 - 2^-23.
  Lfo lfo;
  lfo.reset();
  const float p[7] = {0, 0, 1, 128, 0, 0, 1};
  lfo.updateParameters(p);
  const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f - 1.0f / 8388608.0f, 1.0f - 1.0f / 8388608.0f};
  for (float e : expected) {
    lfo.tick();
    EXPECT_FLOAT_EQ(lfo.output, e);
  }
}

TEST(Lfo, PolarityAndWaveforms) {
  struct Case { float wave, polarity; float outputs[4]; } cases[] = {
      {0, 1, {0.0f, -25.0f, -50.0f, -75.0f}},  // saw inverted, amplify 100
      {1, 0, {0.0f, 50.0f, 100.0f, 50.0f}},    // triangle
      {2, 2, {-50.0f, -50.0f, 50.0f, 50.0f}},  // square, centred
      {3, 0, {50.0f, 100.0f, 50.0f, 0.0f}},    // sine from its middle
  };
  for (const auto& c : cases) {
    Lfo lfo;
    lfo.reset();
    const float p[7] = {c.wave, 0, 0, 128, 0, c.polarity, 100};
    lfo.updateParameters(p);
    for (float e : c.outputs) {
      lfo.tick();
      EXPECT_NEAR(lfo.output, e, 0.05) << "waveform " << c.wave;
    }
  }
}

TEST(Filter, ParallelBalanceChoosesTheFilters) {
  // Filter 1 low-pass at 439 Hz, filter 2 high-pass at 2.5 kHz, in parallel, on white noise.
  struct Case { int balance; bool lowHeard, highHeard; } cases[] = {{64, true, true}, {128, false, true}, {0, true, false}};
  for (const auto& c : cases) {
    Program p = kit::sineProgram();
    p.voice[patch::oscillator(0) + patch::kOscMode] = 4;
    p.voice[patch::oscillator(0) + patch::kOscColour] = 0;
    p.voice[patch::kFilter1 + patch::kFilterMode] = 1; p.voice[patch::kFilter1 + patch::kFilterCutoff] = 64;
    p.voice[patch::kFilter2 + patch::kFilterMode] = 3; p.voice[patch::kFilter2 + patch::kFilterCutoff] = 96;
    p.voice[patch::kFilterRouting] = 2;
    p.voice[patch::kFilterBalance] = static_cast<std::uint8_t>(c.balance);
    const auto left = renderNote(p, 60, 16384 + 1024);
    const std::vector<float> x(left.begin() + 1024, left.end());
    const auto mag = kit::spectrum(x);
    const double low = kit::bandPower(mag, x.size(), 55, 220) / 165;
    const double high = kit::bandPower(mag, x.size(), 5000, 15000) / 10000;
    const double ref = kit::bandPower(kit::spectrum(x), x.size(), 0, 22050) / 22050;
    EXPECT_EQ(10 * std::log10(low / ref) > -10, c.lowHeard) << "balance " << c.balance;
    EXPECT_EQ(10 * std::log10(high / ref) > -10, c.highHeard) << "balance " << c.balance;
  }
}
