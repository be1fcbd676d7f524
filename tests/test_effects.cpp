// Channel and master effects measured on rendered audio: chorus and global delay taps, reverb
// tail, compressor gain, bass-boost and master equaliser responses (spectra through FFTW).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsp/dsp_math.h"
#include "music/effects_bass_boost.h"
#include "music/effects_compressor.h"
#include "music/effects_master_eq.h"
#include "music/effects_mod_delay.h"
#include "music/effects_reverb.h"
#include "music/show_effects.h"
#include "music/synth.h"
#include "support/synth_test_kit.h"
#include "support/test_noise.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 128;
const float kShelfSin = static_cast<float>(std::sin(2.0 * kPi * 150.0 / kRate));
const float kShelfCos = static_cast<float>(std::cos(2.0 * kPi * 150.0 / kRate));

using Stereo = std::vector<float>;  // interleaved frames

Stereo stereoImpulse(int frames, float left = 1.0f, float right = 1.0f) {
  Stereo s(2 * frames, 0.0f);
  s[0] = left;
  s[1] = right;
  return s;
}

Stereo stereoSine(int frames, double hz, float left, float right) {
  Stereo s(2 * frames);
  for (int i = 0; i < frames; ++i) {
    const float v = static_cast<float>(std::sin(2.0 * kPi * hz * i / kRate));
    s[2 * i] = v * left;
    s[2 * i + 1] = v * right;
  }
  return s;
}

std::vector<float> side(const Stereo& s, int which) {
  std::vector<float> out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = s[2 * i + which];
  return out;
}

// Runs `process(block, frames)` over the buffer in engine-sized blocks.
template <class F>
void inBlocks(Stereo& s, F process) {
  const int frames = static_cast<int>(s.size() / 2);
  for (int done = 0; done < frames; done += kBlock) process(&s[2 * done], std::min(kBlock, frames - done));
}

// |H| at a bin frequency from an impulse response, through a real FFT of its full length.
class Spectrum {
 public:
  explicit Spectrum(const std::vector<float>& ir) : n_(static_cast<int>(ir.size())) {
    const std::vector<std::complex<float>> out = testfft::realSpectrum(ir);
    bins_.resize(n_ / 2 + 1);
    for (int k = 0; k <= n_ / 2; ++k) bins_[k] = std::hypot(out[k].real(), out[k].imag());
  }
  int bin(double hz) const { return static_cast<int>(std::lround(hz * n_ / kRate)); }
  double binHz(int k) const { return k * kRate / n_; }
  double magnitude(int k) const { return bins_[k]; }

 private:
  int n_;
  std::vector<double> bins_;
};

double rms(const std::vector<float>& v, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / (to - from));
}

double peak(const std::vector<float>& v, int from, int to) {
  double m = 0.0;
  for (int i = from; i < to; ++i) m = std::max(m, double(std::fabs(v[i])));
  return m;
}

bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

// ---------------------------------------------------------------------------------------------
// Chorus

struct ChorusCase {
  float amount;  // parameter
  float dry;     // expected gain of the direct frame
  float wet;     // expected gain of the echo
};

class ChorusAmount : public testing::TestWithParam<ChorusCase> {};

// Delay parameter 16 sets 128 samples; the left tap sounds one frame earlier than the right.
TEST_P(ChorusAmount, ImpulseGivesDryAndWetParts) {
  const ChorusCase c = GetParam();
  auto chorus = std::make_unique<Chorus>();
  chorus->reset();
  const float p[7] = {c.amount, 64, 16, 16, 0, 0, 64};
  chorus->updateParameters(p, 1.0f);
  Stereo s = stereoImpulse(512, 1.0f, -0.5f);
  const Stereo in = s;
  inBlocks(s, [&](float* b, int n) { chorus->processInPlace(b, n); });
  if (c.amount == 64) {
    EXPECT_TRUE(chorus->bypassed());
    EXPECT_EQ(s, in);  // untouched, bit for bit
    return;
  }
  const auto l = side(s, 0), r = side(s, 1);
  EXPECT_NEAR(l[0], c.dry * 1.0f, 1e-4);
  EXPECT_NEAR(r[0], c.dry * -0.5f, 1e-4);
  EXPECT_NEAR(l[127], c.wet * 1.0f, 1e-4);
  EXPECT_NEAR(r[128], c.wet * -0.5f, 1e-4);
  for (int i = 1; i < 512; ++i) {
    if (i != 127) {
      EXPECT_NEAR(l[i], 0.0f, 1e-4) << "left frame " << i;
    }
    if (i != 128) {
      EXPECT_NEAR(r[i], 0.0f, 1e-4) << "right frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, ChorusAmount,
                         testing::Values(ChorusCase{64, 1, 0},        // bypass
                                         ChorusCase{0, 0, -1},        // fully wet, inverted
                                         ChorusCase{128, 0, 1},       // fully wet
                                         ChorusCase{96, 0.5f, 0.5f},  // half and half
                                         ChorusCase{32, 0.5f, -0.5f}));

// Delay bytes of 0 give the shortest echo (one frame) on both sides, not one a line later.
TEST(Chorus, ZeroDelaysEchoAfterOneFrame) {
  auto chorus = std::make_unique<Chorus>();
  chorus->reset();
  const float p[7] = {128, 64, 0, 0, 0, 0, 64};
  chorus->updateParameters(p, 1.0f);
  EXPECT_EQ(chorus->delayLeft(), 2);
  EXPECT_EQ(chorus->delayRight(), 1);
  Stereo s = stereoImpulse(2200);
  inBlocks(s, [&](float* b, int n) { chorus->processInPlace(b, n); });
  for (int which = 0; which < 2; ++which) {
    const auto v = side(s, which);
    EXPECT_NEAR(v[1], 1.0f, 1e-4) << "side " << which;
    EXPECT_LT(peak(v, 2, 2200), 1e-4) << "side " << which;
  }
}

// Depth 128 (1 023 samples) with a stereo phase of a quarter turn puts the right tap 511.5 samples
// further back; the slow triangle (rate 0: 1 928 phase steps a frame) adds 0.000918 samples per
// frame on both sides. The echo's centre of mass is the fractional delay.
TEST(Chorus, ModulatedTapInterpolatesBetweenSlots) {
  auto chorus = std::make_unique<Chorus>();
  chorus->reset();
  const float p[7] = {128, 64, 16, 16, 0, 128, 96};
  chorus->updateParameters(p, 1.0f);
  Stereo s = stereoImpulse(1024);
  inBlocks(s, [&](float* b, int n) { chorus->processInPlace(b, n); });
  const double drift = 1928.0 * 2.0 * 1023.0 / 4294967296.0;
  const struct {
    int which;
    double base;
  } taps[] = {{0, 127.0}, {1, 639.5}};
  for (const auto& t : taps) {
    const auto v = side(s, t.which);
    const double expected = t.base / (1.0 - drift);  // k = base + drift k
    double sum = 0.0, moment = 0.0;
    const int centre = static_cast<int>(expected);
    for (int i = centre - 10; i <= centre + 10; ++i) {
      const double x = double(v[i]) - dsp::kEpsilon;  // the lines also carry the denormal guard
      sum += x;
      moment += x * i;
    }
    EXPECT_NEAR(sum, 1.0, 2e-3) << "side " << t.which;
    EXPECT_NEAR(moment / sum, expected, 0.02) << "side " << t.which;
  }
}

// ---------------------------------------------------------------------------------------------
// Global delay

struct DelayCase {
  float params[4];  // amount, feedback, left delay, right delay
  int frames;
};

class GlobalDelayEchoes : public testing::TestWithParam<DelayCase> {};

// An impulse in the send comes back fully wet: echo n on the left at n (D_left - 1) frames, on the
// right at n D_right, each amount x feedback^(n - 1); nothing else sounds.
TEST_P(GlobalDelayEchoes, ImpulseRepeatsWithFeedbackDecay) {
  const DelayCase c = GetParam();
  auto delay = std::make_unique<GlobalDelay>();
  delay->reset();
  const float p[7] = {c.params[0], c.params[1], c.params[2], c.params[3], 0, 0, 64};
  delay->updateParameters(p, 1.0f);
  const int dl = static_cast<int>(std::lrint(c.params[2] * 248.0f));
  const int dr = static_cast<int>(std::lrint(c.params[3] * 248.0f));
  ASSERT_EQ(delay->delayLeft(), dl);
  ASSERT_EQ(delay->delayRight(), dr);
  const float amount = (c.params[0] - 64) / 64, feedback = (c.params[1] - 64) / 64;

  std::vector<float> send(c.frames, 0.0f);
  send[0] = 1.0f;
  Stereo out(2 * c.frames, 0.0f);
  for (int done = 0; done < c.frames; done += kBlock)
    delay->addFromMono(&send[done], &out[2 * done], std::min(kBlock, c.frames - done));

  const struct {
    int which, period;
  } sides[] = {{0, dl - 1}, {1, dr}};
  for (const auto& sd : sides) {
    auto v = side(out, sd.which);
    float gain = amount;
    int echoes = 0;
    for (int at = sd.period; at < c.frames; at += sd.period, gain *= feedback, ++echoes) {
      EXPECT_NEAR(v[at], gain, 1e-4) << "side " << sd.which << " echo at " << at;
      v[at] = 0.0f;
    }
    EXPECT_GE(echoes, 2);
    EXPECT_LT(peak(v, 0, c.frames), 1e-4) << "side " << sd.which << " outside the echoes";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, GlobalDelayEchoes,
                         testing::Values(DelayCase{{112, 96, 4, 8}, 8000},   // 0.75, +0.5
                                         DelayCase{{32, 32, 3, 5}, 6000},    // -0.5, -0.5
                                         DelayCase{{128, 120, 2, 3}, 4000},  // 1, 0.875
                                         DelayCase{{100, 80, 62, 66}, 33000}));  // the song's

TEST(GlobalDelay, AmountSixtyFourIsSilent) {
  auto delay = std::make_unique<GlobalDelay>();
  delay->reset();
  const float p[7] = {64, 100, 10, 10, 0, 0, 64};
  delay->updateParameters(p, 1.0f);
  std::vector<float> send(kBlock, 1.0f);
  Stereo out(2 * kBlock, 0.25f);
  delay->addFromMono(send.data(), out.data(), kBlock);
  EXPECT_EQ(out, Stereo(2 * kBlock, 0.25f));
}

// ---------------------------------------------------------------------------------------------
// Reverb

const float kSongReverb[4] = {42, 112, 32, 63};

std::vector<float> reverbImpulse(Reverb& reverb, int frames, Stereo& out) {
  std::vector<float> send(frames, 0.0f);
  send[0] = 1.0f;
  out.assign(2 * frames, 0.0f);
  for (int done = 0; done < frames; done += kBlock)
    reverb.addFromMono(&send[done], &out[2 * done], std::min(kBlock, frames - done));
  return send;
}

TEST(Reverb, TailDecaysAndStaysFiniteAndNormal) {
  auto reverb = std::make_unique<Reverb>();
  reverb->reset();
  reverb->updateParameters(kSongReverb, 1.0f);
  const int frames = 44100;
  Stereo out;
  reverbImpulse(*reverb, frames, out);
  for (float x : out) {
    ASSERT_TRUE(std::isfinite(x));
    ASSERT_FALSE(subnormal(x));
  }
  EXPECT_EQ(reverb->clearCount(), 0u);
  for (int which = 0; which < 2; ++which) {
    const auto v = side(out, which);
    // Tenths of a second from 0.1 s on: each quieter than the one before.
    double previous = rms(v, 4410, 8820);
    EXPECT_GT(previous, 1e-3) << "side " << which << " has a tail";
    for (int w = 2; w < 10; ++w) {
      const double now = rms(v, w * 4410, (w + 1) * 4410);
      EXPECT_LT(now, previous) << "side " << which << " window " << w;
      previous = now;
    }
    EXPECT_LT(rms(v, 39690, 44100), 0.5 * rms(v, 4410, 8820)) << "side " << which;
  }
  // The two sides use different line lengths: decorrelated tails.
  const auto l = side(out, 0), r = side(out, 1);
  double lr = 0.0, ll = 0.0, rr = 0.0;
  for (int i = 4410; i < frames; ++i) {
    lr += double(l[i]) * r[i];
    ll += double(l[i]) * l[i];
    rr += double(r[i]) * r[i];
  }
  EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rr), 0.5);
}

// Time 0 raises every feedback to a vanishing power; the four combs are then equal one-pole
// filters of +m, -m, +m, -m, which cancel: the reverb falls silent.
TEST(Reverb, TimeZeroIsSilent) {
  auto reverb = std::make_unique<Reverb>();
  reverb->reset();
  const float g[4] = {0, 112, 32, 63};
  reverb->updateParameters(g, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_LT(reverb->combFeedback(i), 1e-30f);
  Stereo out;
  reverbImpulse(*reverb, 4096, out);
  EXPECT_LT(peak(side(out, 0), 0, 4096), 1e-6);
  EXPECT_LT(peak(side(out, 1), 0, 4096), 1e-6);
}

// A block in which the reverb's arithmetic produced a subnormal clears its lines and states.
TEST(Reverb, UnderflowInABlockClearsTheTail) {
  auto ringing = std::make_unique<Reverb>();
  ringing->reset();
  ringing->updateParameters(kSongReverb, 1.0f);
  Stereo out;
  reverbImpulse(*ringing, 4096, out);
  auto cleared = std::make_unique<Reverb>(*ringing);

  // A subnormal send sample with odd low bits: send x input gain underflows inexactly.
  float tiny;
  const std::uint32_t bits = 0x000ABCDFu;
  std::memcpy(&tiny, &bits, sizeof tiny);
  std::vector<float> send(kBlock, 0.0f), withTiny(kBlock, 0.0f);
  withTiny[5] = tiny;
  Stereo a(2 * kBlock, 0.0f), b(2 * kBlock, 0.0f);
  ringing->addFromMono(send.data(), a.data(), kBlock);
  cleared->addFromMono(withTiny.data(), b.data(), kBlock);
  EXPECT_EQ(ringing->clearCount(), 0u);
  EXPECT_EQ(cleared->clearCount(), 1u);
  // The next block: the cleared one sounds only what the new send brings (nothing).
  std::fill(a.begin(), a.end(), 0.0f);
  std::fill(b.begin(), b.end(), 0.0f);
  ringing->addFromMono(send.data(), a.data(), kBlock);
  cleared->addFromMono(send.data(), b.data(), kBlock);
  EXPECT_GT(peak(side(a, 0), 0, kBlock), 1e-3);
  EXPECT_LT(peak(side(b, 0), 0, kBlock), 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Compressor: threshold parameter 64 gives a threshold of 0.25; a level L (relative to it) at or
// above 1 is multiplied by 1 / (1 + (L - 1) ratio). Attack 20, release 64, look-ahead 1 (44 frames).

struct CompressorCase {
  const char* name;
  float mode, stereo, ratio;
  float left, right;          // 1 kHz tone amplitudes
  float gainLeft, gainRight;  // expected steady gains
};

class CompressorGain : public testing::TestWithParam<CompressorCase> {};

TEST_P(CompressorGain, SteadyToneGain) {
  const CompressorCase c = GetParam();
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  const float p[9] = {c.mode, c.stereo, 0, 1, 64, c.ratio, 20, 64, 64};
  const int frames = 17640;  // 0.4 s: the RMS window fills in 0.19 s
  Stereo s = stereoSine(frames, 1000.0, c.left, c.right);
  const Stereo in = s;
  inBlocks(s, [&](float* b, int n) {
    comp->updateParameters(p);
    comp->process(b, n);
  });
  EXPECT_EQ(comp->lookahead(), 44);
  const float amp[2] = {c.left, c.right}, expected[2] = {c.gainLeft, c.gainRight};
  for (int which = 0; which < 2; ++which) {
    const auto v = side(s, which);
    const double gain = peak(v, frames - 4410, frames) / amp[which];
    EXPECT_NEAR(gain, expected[which], 0.02 * expected[which]) << c.name << " side " << which;
    if (expected[which] == 1.0f) {  // untouched, only delayed by look-ahead + 1 frames
      const auto x = side(in, which);
      for (int i = frames - 4410; i < frames; ++i) ASSERT_NEAR(v[i], x[i - 45], 1e-5) << i;
    }
  }
}

// Mean detection sees (1 + 0.1) / 2 = 0.55 on both sides: peak level 2.2, RMS level 1.556.
INSTANTIATE_TEST_SUITE_P(
    Modes, CompressorGain,
    testing::Values(CompressorCase{"peak mean", 1, 0, 64, 1.0f, 0.1f, 0.625f, 0.625f},
                    CompressorCase{"rms mean", 2, 0, 64, 1.0f, 0.1f, 0.78261f, 0.78261f},
                    CompressorCase{"peak separate", 1, 1, 64, 1.0f, 0.1f, 0.4f, 1.0f},
                    CompressorCase{"rms separate", 2, 1, 64, 1.0f, 0.1f, 0.52241f, 1.0f},
                    CompressorCase{"peak separate, ratio 1", 1, 1, 128, 1.0f, 0.1f, 0.25f, 1.0f},
                    CompressorCase{"rms separate, ratio 0.25", 2, 1, 32, 0.1f, 1.0f, 1.0f, 0.68627f},
                    CompressorCase{"quiet, peak mean", 1, 0, 64, 0.2f, 0.2f, 1.0f, 1.0f},
                    CompressorCase{"quiet, rms mean", 2, 0, 64, 0.3f, 0.3f, 1.0f, 1.0f}),
    [](const testing::TestParamInfo<CompressorCase>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Compressor, LookAheadZeroStillDelaysOneFrame) {
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  const float p[9] = {1, 1, 0, 0, 64, 64, 20, 64, 64};
  comp->updateParameters(p);
  Stereo s = stereoSine(256, 440.0, 0.1f, 0.1f);
  const Stereo in = s;
  inBlocks(s, [&](float* b, int n) { comp->process(b, n); });
  EXPECT_EQ(s[0], 0.0f);
  for (int i = 1; i < 256; ++i) ASSERT_NEAR(s[2 * i], in[2 * (i - 1)], 1e-7) << i;
}

TEST(Compressor, ModeZeroFadesInFromTheResetGain) {
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  const float p[9] = {1, 0, 0, 0, 64, 64, 20, 64, 64};  // mode 0, release 2^-8 a frame
  comp->updateParameters(p);
  EXPECT_EQ(comp->gainLeft(), 0.0f);
  Stereo s(2 * 2048, 0.1f);
  inBlocks(s, [&](float* b, int n) { comp->process(b, n); });
  const auto v = side(s, 0);
  for (int i : {1, 64, 256, 1024}) {
    const double expected = 0.1 * (1.0 - std::pow(1.0 - 1.0 / 256.0, i + 1));
    EXPECT_NEAR(v[i], expected, 1e-4) << i;
  }
}

TEST(Compressor, ResetStateMutesUntilConfigured) {
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  Stereo s = stereoSine(256, 440.0, 0.8f, 0.8f);
  comp->process(s.data(), 256);
  EXPECT_EQ(peak(side(s, 0), 0, 256), 0.0);
  const float bypass[9] = {0, 0, 1, 2, 90, 32, 20, 64, 64};  // the song's master settings
  comp->updateParameters(bypass);
  Stereo t = stereoSine(256, 440.0, 0.8f, 0.8f);
  const Stereo in = t;
  comp->process(t.data(), 256);
  EXPECT_EQ(t, in);
}

TEST(Compressor, SwitchToRmsStartsWithUnityGains) {
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  float p[9] = {1, 1, 0, 0, 64, 64, 20, 64, 64};
  comp->updateParameters(p);
  Stereo s = stereoSine(4096, 1000.0, 1.0f, 1.0f);
  inBlocks(s, [&](float* b, int n) { comp->process(b, n); });
  EXPECT_NEAR(comp->gainLeft(), 0.4f, 0.01f);
  p[0] = 2;  // RMS
  comp->updateParameters(p);
  EXPECT_EQ(comp->mode(), Compressor::kRms | Compressor::kSeparate);
  EXPECT_EQ(comp->gainLeft(), 1.0f);
  EXPECT_EQ(comp->gainRight(), 1.0f);
}

// Loud noise then silence must not leave a negative running sum (a NaN gain for good): after it,
// a quiet tone passes at unity gain on both detection variants.
TEST(Compressor, RmsRecoversAfterLoudNoiseAndSilence) {
  for (float stereo : {0.0f, 1.0f}) {
    auto comp = std::make_unique<Compressor>();
    comp->reset();
    const float p[9] = {2, stereo, 0, 0, 64, 64, 20, 64, 64};
    comp->updateParameters(p);
    const int noise = 22050, silence = 22050, tone = 13230;
    Stereo s(2 * (noise + silence + tone), 0.0f);
    fillNoise(s.data(), 2 * noise, 1);
    const Stereo quiet = stereoSine(tone, 500.0, 0.01f, 0.01f);
    std::copy(quiet.begin(), quiet.end(), s.begin() + 2 * (noise + silence));
    const Stereo in = s;
    inBlocks(s, [&](float* b, int n) { comp->process(b, n); });
    for (float x : s) ASSERT_TRUE(std::isfinite(x)) << "stereo " << stereo;
    const int from = noise + silence + 9000;  // the window holds only the tone
    for (int i = from; i < noise + silence + tone; ++i)
      ASSERT_NEAR(s[2 * i], in[2 * (i - 1)], 1e-6) << "stereo " << stereo << " frame " << i;
  }
}

// After loud noise the running sum of a silent window is re-summed to what the window holds,
// 8 192 (2^-18)^2 = 2^-23, not left with the float drift of the noise.
TEST(Compressor, RmsSumOfASilentWindowIsExact) {
  for (float stereo : {0.0f, 1.0f}) {
    auto comp = std::make_unique<Compressor>();
    comp->reset();
    const float p[9] = {2, stereo, 0, 0, 64, 64, 20, 64, 64};
    comp->updateParameters(p);
    Stereo s(2 * (3 * 8192 + 1000), 0.0f);
    fillNoise(s.data(), 2 * 8192, 99);
    inBlocks(s, [&](float* b, int n) { comp->process(b, n); });
    const float expected = 8192.0f * dsp::kEpsilon * dsp::kEpsilon;
    EXPECT_NEAR(comp->rmsSum(0), expected, 1e-3f * expected) << "stereo " << stereo;
    if (stereo != 0.0f) {
      EXPECT_NEAR(comp->rmsSum(1), expected, 1e-3f * expected);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Bass boost: a low shelf of gain A^2 (A = 2^(boost/128)) below 150 Hz, A at 150 Hz, 1 above.

class BassBoostShelf : public testing::TestWithParam<float> {};

TEST_P(BassBoostShelf, ResponseOfTheShelf) {
  const float boost = GetParam();
  BassBoost bb;
  bb.reset();
  bb.updateParameters(boost, kShelfSin, kShelfCos);
  const int n = 1 << 16;
  Stereo s = stereoImpulse(n);
  inBlocks(s, [&](float* b, int k) { bb.process(b, k); });
  const double a = std::exp2(boost / 128.0);
  for (int which = 0; which < 2; ++which) {
    Spectrum sp(side(s, which));
    EXPECT_NEAR(sp.magnitude(sp.bin(15.0)), a * a, 0.02 * a * a) << boost;
    EXPECT_NEAR(sp.magnitude(sp.bin(150.0)), a, 0.02 * a) << boost;
    for (double hz : {2000.0, 5000.0, 15000.0}) EXPECT_NEAR(sp.magnitude(sp.bin(hz)), 1.0, 0.01) << boost << " " << hz;
  }
}

INSTANTIATE_TEST_SUITE_P(Boosts, BassBoostShelf, testing::Values(16.0f, 64.0f, 128.0f));

TEST(BassBoost, ZeroLeavesTheSignalAlone) {
  BassBoost bb;
  bb.reset();
  bb.updateParameters(128.0f, kShelfSin, kShelfCos);
  bb.updateParameters(0.4f, kShelfSin, kShelfCos);  // rounds to 0: off
  EXPECT_FALSE(bb.enabled());
  Stereo s = stereoSine(512, 60.0, 0.5f, -0.5f);
  const Stereo in = s;
  bb.process(s.data(), 512);
  EXPECT_EQ(s, in);
}

// ---------------------------------------------------------------------------------------------
// Master equaliser: y = x - LP_low(x), then LP_high of that; a one-pole y += a (x - y) has
// H = a / (1 - (1 - a) e^-jw).

std::complex<double> onePole(double a, double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
  return a / (1.0 - (1.0 - a) * z1);
}

struct EqCase {
  float lowCut, highCut;
  double hz;
};

class MasterEqBands : public testing::TestWithParam<EqCase> {};

TEST_P(MasterEqBands, LevelAtFrequency) {
  const EqCase c = GetParam();
  MasterEqualiser eq;
  eq.reset();
  eq.setSettings(c.lowCut, c.highCut);
  const int n = 1 << 18;
  Stereo s = stereoImpulse(n);
  inBlocks(s, [&](float* b, int k) { eq.process(b, k); });
  const double al = std::pow((c.lowCut + 1) / 128.0, 2), ah = std::pow((c.highCut + 1) / 128.0, 2);
  Spectrum sp(side(s, 0));
  const int k = sp.bin(c.hz);
  std::complex<double> h = 1.0 - onePole(al, sp.binHz(k));
  if (ah != 1.0) h *= onePole(ah, sp.binHz(k));
  EXPECT_NEAR(sp.magnitude(k), std::abs(h), 0.005 * std::abs(h) + 1e-5) << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MasterEqBands,
    testing::Values(EqCase{15, 127, 20}, EqCase{15, 127, 110}, EqCase{15, 127, 2000},    // low cut
                    EqCase{0, 31, 100}, EqCase{0, 31, 450}, EqCase{0, 31, 5000},         // high cut
                    EqCase{0, 121, 0.5}, EqCase{0, 121, 1000}, EqCase{0, 121, 15000}));  // the song's

// Strong cuts take a tone in their stop band far down and leave one in their pass band.
TEST(MasterEq, BandsMoveTheLevel) {
  const struct {
    float lowCut, highCut;
    double stopHz, stopBelow, passHz, passAbove;
  } cases[] = {{31, 127, 20, 0.1, 5000, 0.95},   // low cut near 450 Hz
               {0, 15, 8000, 0.05, 20, 0.95}};   // high cut near 110 Hz
  for (const auto& c : cases) {
    for (const auto& [hz, check] : {std::pair{c.stopHz, -c.stopBelow}, std::pair{c.passHz, c.passAbove}}) {
      MasterEqualiser eq;
      eq.reset();
      eq.setSettings(c.lowCut, c.highCut);
      Stereo s = stereoSine(44100, hz, 1.0f, 1.0f);
      inBlocks(s, [&](float* b, int k) { eq.process(b, k); });
      const double level = peak(side(s, 1), 22050, 44100);
      if (check < 0)
        EXPECT_LT(level, -check) << c.lowCut << "/" << c.highCut << " at " << hz << " Hz";
      else
        EXPECT_GT(level, check) << c.lowCut << "/" << c.highCut << " at " << hz << " Hz";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Channel chain: levels into master, sends and aux buses, and the order of its stages.

class ChannelChain : public testing::Test {
 protected:
  void SetUp() override {
    fx_ = std::make_unique<ShowEffects>();
    fx_->reset(rc_);
    for (float& p : params_) p = 0.0f;
    params_[13] = 64;  // chorus amount 64: off (0 would be a fully wet inverted delay)
    for (auto* v : {&master_, &auxA_, &auxB_}) v->assign(2 * kBlock, 0.0f);
    reverb_.assign(kBlock, 0.0f);
    delay_.assign(kBlock, 0.0f);
    buses_.master = master_.data();
    buses_.auxA = auxA_.data();
    buses_.auxB = auxB_.data();
    buses_.reverbSend = reverb_.data();
    buses_.delaySend = delay_.data();
  }
  // Runs one block through channel 3's chain and distributes it; returns the processed frames.
  Stereo run(Stereo frames) {
    fx_->updateChannel(3, params_);
    fx_->processChannel(3, frames.data(), kBlock, buses_);
    fx_->distributeChannel(3, frames.data(), kBlock, buses_);
    return frames;
  }
  RateConstants rc_ = RateConstants::forSampleRate(44100);
  std::unique_ptr<ShowEffects> fx_;
  float params_[29];
  Stereo master_, auxA_, auxB_;
  std::vector<float> reverb_, delay_;
  MixBuses buses_;
};

TEST_F(ChannelChain, LevelsIntoMasterSendsAndAuxBuses) {
  params_[0] = 128;  // volume 0.6
  params_[3] = 128;  // aux A send 0.6
  params_[4] = 64;   // aux B send 0.3
  params_[5] = 64;   // reverb send 0.5 x 0.6 x volume
  params_[6] = 32;   // delay send 0.25 x 0.6 x volume
  run(stereoImpulse(kBlock, 1.0f, 0.5f));
  const struct {
    const char* name;
    float got, want;
  } checks[] = {{"master L", master_[0], 0.6f},        {"master R", master_[1], 0.3f},
                {"aux A L", auxA_[0], 0.6f},           {"aux A R", auxA_[1], 0.3f},
                {"aux B L", auxB_[0], 0.3f},           {"aux B R", auxB_[1], 0.15f},
                {"reverb", reverb_[0], 1.5f * 0.18f},  {"delay", delay_[0], 1.5f * 0.09f}};
  for (const auto& c : checks) EXPECT_NEAR(c.got, c.want, 1e-5) << c.name;
}

TEST_F(ChannelChain, PicksUpTheAuxBuses) {
  params_[0] = 128;
  params_[1] = 64;   // half of aux A
  params_[2] = 128;  // all of aux B
  auxA_[0] = 1.0f;
  auxB_[1] = 0.25f;
  const Stereo out = run(Stereo(2 * kBlock, 0.0f));
  EXPECT_NEAR(out[0], 0.5f, 1e-5);
  EXPECT_NEAR(out[1], 0.25f, 1e-5);
}

// Clip (gain 1, output 0.5) and a half-wet chorus on a step of 4: clipping first gives
// 0.5 x 0.5 on the first frame, mixing first gives clip(2) x 0.5.
TEST_F(ChannelChain, EffectOrderSwapsDistortionAndChorus) {
  const float distortion[4] = {2, 32, 64, 64};
  const float chorus[7] = {96, 64, 16, 16, 0, 0, 64};
  std::copy(distortion, distortion + 4, params_ + 9);
  std::copy(chorus, chorus + 7, params_ + 13);
  for (const auto& [order, first] : {std::pair{0.0f, 0.25f}, std::pair{1.0f, 0.5f}}) {
    fx_->reset(rc_);
    params_[7] = order;
    const Stereo out = run(Stereo(2 * kBlock, 4.0f));
    EXPECT_NEAR(out[0], first, 1e-4) << "order " << order;
  }
}

// ---------------------------------------------------------------------------------------------
// The effects inside the engine: a sine patch with its chorus off and an instant release.

kit::Program sendProgram(int reverbSend, int delaySend) {
  kit::Program p = kit::sineProgram();
  p.voice[patch::kEnv1 + patch::kEnvRelease] = 0;   // release at once
  p.channel[patch::kChorus + patch::kDelayAmount] = 64;  // chorus off
  p.channel[patch::kReverbSend] = static_cast<std::uint8_t>(reverbSend);
  p.channel[patch::kDelaySend] = static_cast<std::uint8_t>(delaySend);
  return p;
}

// Open globals (no delay, equaliser open, compressor bypassed) with the song's reverb at `gain`.
std::array<std::uint8_t, kGlobalParamCount> engineGlobals(int reverbGain) {
  using namespace patch;
  std::array<std::uint8_t, kGlobalParamCount> g = kit::openGlobals();
  g[kReverb + kReverbTime] = 42, g[kReverb + kReverbDamping] = 112, g[kReverb + kReverbLowCut] = 32;
  g[kReverb + kReverbGain] = static_cast<std::uint8_t>(reverbGain);
  g[kGlobalDelay + kDelayAmount] = 64;  // off
  return g;
}

// A 0.1 s note; the reverb fed by the channel's send keeps the master ringing after it.
TEST(EngineEffects, ReverbSendRingsAfterTheNote) {
  double tail[2];
  for (int gain : {0, 63}) {
    const auto g = engineGlobals(gain);
    kit::Rig rig({sendProgram(127, 0)}, g.data());
    rig.send({0x90, 69, 127});
    rig.render(4410);
    rig.send({0x80, 69, 0});
    const auto after = kit::leftOf(rig.render(22050));
    EXPECT_EQ(rig.synth->voiceOwner(0), -1);
    tail[gain != 0] = rms(after, 4410, 17640);
  }
  EXPECT_LT(tail[0], 1e-5);
  EXPECT_GT(tail[1], 1e-3);
}

// A short note through a delay send of 127 comes back fully wet at the delay time: the send is
// (left + right) x 127/128 x 0.6 of the dry level, so the echo is 1.19 times the dry note.
TEST(EngineEffects, DelaySendEchoesAtTheDelayTime) {
  auto g = engineGlobals(0);
  // Amount 0.984, no feedback, 991 / 1 984 frames.
  g[patch::kGlobalDelay + patch::kDelayAmount] = 128 - 1, g[patch::kGlobalDelay + patch::kDelayFeedback] = 64;
  g[patch::kGlobalDelay + patch::kDelayLeft] = 4, g[patch::kGlobalDelay + patch::kDelayRight] = 8;
  kit::Rig rig({sendProgram(0, 127)}, g.data());
  rig.send({0x90, 69, 127});
  auto out = rig.render(256);
  rig.send({0x80, 69, 0});
  const auto rest = rig.render(3000);
  out.insert(out.end(), rest.begin(), rest.end());
  const auto l = side(out, 0), r = side(out, 1);
  const double dry = rms(l, 0, 256), amount = 63.0 / 64.0;
  EXPECT_GT(dry, 0.05);
  // Between note and echo only the DC blockers' short tail of the cut-off note remains.
  EXPECT_LT(rms(l, 500, 950), 0.02 * dry);
  EXPECT_NEAR(rms(l, 991, 991 + 256) / dry, 1.1906 * amount, 0.02);
  EXPECT_LT(rms(r, 991, 991 + 256), 0.01 * dry);
  EXPECT_NEAR(rms(r, 1984, 1984 + 256) / dry, 1.1906 * amount, 0.02);
}

}  // namespace
