// Real-time factor of the synthesizer on one core: 60 s of a dense test song that keeps all 64
// voices busy (and a variant with one voice on each of the 16 channels) (three oscillators, two
// filters, distortion, LFOs each), with the dry mix or with every channel and master effect at
// work; and the first 60 s of the embedded song through the song player. Reported as "rtf"
// (seconds of audio per second of work). Single thread; renders in 1024-frame chunks like the
// audio feeder.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/show_constants.h"
#include "music/embedded_song.h"
#include "music/kick_patch.h"
#include "music/music_player.h"
#include "music/patch_layout.h"
#include "music/song_image.h"
#include "music/synth.h"
#include "support/plain_effects.h"

namespace {

constexpr int kRate = show::kSampleRate;

// A heavy pad/lead: saw + pulse + noise, serial SVF and ladder, overdrive, two LFOs modulating
// the cutoffs, four voices per channel.
std::vector<std::uint8_t> denseBank(int limit) {
  std::array<std::uint8_t, patch::kProgramHeaderBytes> p{};
  const std::uint8_t voice[kVoiceParamCount] = {
      64, 64,
      1, 0, 64, 70, 40, 90,    // saw, detuned
      2, 0, 52, 58, 50, 80,    // pulse an octave down
      4, 0, 64, 64, 90, 30,    // resonant noise
      1, 90, 60,               // SVF low-pass
      6, 100, 50,              // ladder low-pass
      1, 64,                   // serial
      1, 40, 100, 64,          // overdrive
      20, 60, 90, 64, 70, 0,   // envelope 1
      10, 50, 60, 64, 60, 100, // envelope 2
      3, 0, 0, 60, 0, 0, 40,   // LFO 1 sine
      1, 0, 0, 70, 0, 2, 30,   // LFO 2 triangle
      1};
  for (int i = 0; i < kVoiceParamCount; ++i) p[i] = voice[i];
  // Every channel effect at work: sends, bass boost, overdrive, chorus, RMS compressor.
  const std::uint8_t channel[kChannelParamCount] = {
      0, 0, 0, 0, 0, 40, 30, 0,         // volume (from controller 7), aux, sends, effect order
      32,                               // bass boost
      1, 40, 100, 64,                   // overdrive
      80, 70, 20, 24, 40, 30, 96,       // chorus
      2, 1, 0, 2, 90, 64, 20, 64, 64};  // compressor: RMS, separate sides
  for (int i = 0; i < kChannelParamCount; ++i) p[kVoiceParamCount + i] = channel[i];
  p[patch::kVoiceLimitByte] = static_cast<std::uint8_t>(limit);
  // Velocity to envelope 1's level, controller 7 to the channel volume, the LFOs and envelope 2 to
  // the cutoffs.
  constexpr int kEnv1Level = patch::kEnv1 + patch::kEnvAmplify;
  constexpr int kChannelVolume = kVoiceParamCount + patch::kVolume;
  constexpr int kCutoff1 = patch::kFilter1 + patch::kFilterCutoff;
  constexpr int kCutoff2 = patch::kFilter2 + patch::kFilterCutoff;
  const std::uint8_t mods[][patch::kModEntryBytes] = {{patch::kSourceVelocity, 127, kEnv1Level},
                                                      {patch::kSourceController1 + 6, 127, kChannelVolume},
                                                      {patch::kSourceLfo1, 100, kCutoff1},
                                                      {patch::kSourceLfo2, 90, kCutoff2},
                                                      {patch::kSourceEnv2, 80, kCutoff1}};
  p[patch::kModCountByte] = sizeof mods / sizeof mods[0];
  std::vector<std::uint8_t> bank(4 * 16);
  for (int prog = 0; prog < 16; ++prog) {
    const auto off = static_cast<std::uint32_t>(bank.size());
    for (int b = 0; b < 4; ++b) bank[4 * prog + b] = static_cast<std::uint8_t>(off >> (8 * b));
    auto q = p;
    // vary oscillator 1 between saw and pulse
    q[patch::oscillator(0) + patch::kOscMode] = static_cast<std::uint8_t>(1 + prog % 2);
    q[patch::kPan] = static_cast<std::uint8_t>(prog * 8);
    bank.insert(bank.end(), q.begin(), q.end());
    for (const auto& m : mods) bank.insert(bank.end(), m, m + patch::kModEntryBytes);
  }
  return bank;
}

// range(0): voices per channel (4 keeps all 64 voices busy; 1 gives 16 mono channels).
// range(1): 0 the dry mix (voices, levels, master equaliser), 1 the show's effects.
void renderDense(benchmark::State& state) {
  const int perChannel = static_cast<int>(state.range(0));
  const auto bank = denseBank(perChannel);
  auto synth = std::make_unique<Synth>();
  PlainEffects dry;
  if (state.range(1) == 0) synth->setEffects(&dry);
  std::vector<float> buffer(2 * 1024);
  const int seconds = 60;
  for (auto _ : state) {
    synth->initialise(bank.data(), bank.size(), kRate);
    synth->setGlobals(kGlobalSettings);
    std::vector<std::uint8_t> msg;
    for (int c = 0; c < 16; ++c)
      msg.insert(msg.end(), {static_cast<std::uint8_t>(event::kProgramChange | c), static_cast<std::uint8_t>(c)});
    msg.push_back(kEventEnd);
    synth->processEvents(msg.data());
    int step = 0;
    long framesLeft = static_cast<long>(seconds) * kRate;
    long sinceStep = 1L << 30;
    while (framesLeft > 0) {
      if (sinceStep >= 5512) {  // every 1/8 s: each channel retriggers all four voices
        msg.clear();
        for (int c = 0; c < 16; ++c) {
          const auto st = static_cast<std::uint8_t>(event::kNoteOn | c);
          for (int k = 0; k < perChannel; ++k) {
            const int old = 36 + (step - 1 + c + 7 * k) % 48;
            const int now = 36 + (step + c + 7 * k) % 48;
            if (step > 0) msg.insert(msg.end(), {st, static_cast<std::uint8_t>(old), 0});
            msg.insert(msg.end(), {st, static_cast<std::uint8_t>(now), 100});
          }
        }
        msg.push_back(kEventEnd);
        synth->processEvents(msg.data());
        ++step;
        sinceStep = 0;
      }
      const int n = framesLeft < 1024 ? static_cast<int>(framesLeft) : 1024;
      synth->renderFrames(buffer.data(), n, nullptr, 0);
      benchmark::DoNotOptimize(buffer.data());
      framesLeft -= n;
      sinceStep += n;
    }
    int busy = 0;
    for (int v = 0; v < Synth::kVoiceCount; ++v) busy += synth->voiceOwner(v) >= 0;
    state.counters["voices"] = busy;
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(renderDense)
    ->ArgNames({"voices", "effects"})
    ->Args({4, 0})->Args({4, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The show's own song through the player, as --render-audio and the feeder run it.
void renderEmbeddedSong(benchmark::State& state) {
  SongImage image;
  std::string problem;
  if (!parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &image, &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  auto synth = std::make_unique<Synth>();
  auto player = std::make_unique<MusicPlayer>();
  player->attach(&image, synth.get());
  std::vector<float> buffer(2 * 1024);
  const int seconds = 60;
  for (auto _ : state) {
    player->restart();
    for (long left = static_cast<long>(seconds) * kRate; left > 0; left -= 1024) {
      player->render(buffer.data(), static_cast<std::uint32_t>(left < 1024 ? left : 1024));
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(renderEmbeddedSong)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
