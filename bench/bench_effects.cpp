// Cost of the effect modules per 128-frame block of noise: chorus, compressor (RMS, separate),
// bass boost, reverb, global delay, master equaliser. Real time is 2.9 ms per block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "music/effects_bass_boost.h"
#include "music/effects_compressor.h"
#include "music/effects_master_eq.h"
#include "music/effects_mod_delay.h"
#include "music/effects_reverb.h"

namespace {
// Frames, not floats: a stereo buffer holds 2 * 128 = 256 floats. At 44100 Hz, 128 / 44100 s gives
// the 2.9 ms that a block's time is compared with.
constexpr int kBlock = 128;

// The seed is fixed, so each benchmark and each run gets the same samples and timings stay
// comparable.
std::vector<float> noise(int count) {
  std::vector<float> v(count);
  std::uint32_t seed = 7;
  for (float& x : v) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed seed would
    // overflow.
    seed = seed * 196314165u + 907633515u;
    // Reading the 32 bits as signed and dividing by 2^32 gives values from -0.5 to 0.5, centred on
    // zero.
    x = static_cast<float>(static_cast<std::int32_t>(seed)) / 4294967296.0f;
  }
  return v;
}

// Runs `process` over a fresh copy of a noise block each iteration.
template <class F>
void blocks(benchmark::State& state, int channels, F process) {
  const std::vector<float> source = noise(channels * kBlock);
  std::vector<float> work(source.size());
  for (auto _ : state) {
    // Without this copy an in-place effect would be fed its own output from the previous
    // iteration. The sizes match, so nothing is reallocated, but the copy is part of the measured
    // time.
    work = source;
    process(work.data());
    benchmark::ClobberMemory();
  }
  // Counts frames whatever the channel number, so mono-send and stereo effects report comparable
  // rates.
  state.SetItemsProcessed(state.iterations() * kBlock);
}
}  // namespace

static void BM_Chorus(benchmark::State& state) {
  auto chorus = std::make_unique<Chorus>();
  chorus->reset();
  const float p[7] = {96, 80, 40, 48, 60, 64, 96};
  chorus->updateParameters(p, 1.0f);
  // The object outlives the loop, so its internal state carries over from block to block.
  blocks(state, 2, [&](float* b) { chorus->processInPlace(b, kBlock); });
}
BENCHMARK(BM_Chorus);

static void BM_CompressorRmsSeparate(benchmark::State& state) {
  auto comp = std::make_unique<Compressor>();
  comp->reset();
  const float p[9] = {2, 1, 0, 2, 64, 64, 20, 64, 64};
  comp->updateParameters(p);
  blocks(state, 2, [&](float* b) { comp->process(b, kBlock); });
}
BENCHMARK(BM_CompressorRmsSeparate);

static void BM_BassBoost(benchmark::State& state) {
  BassBoost bb;
  bb.reset();
  bb.updateParameters(64, 0.02136f, 0.99977f);
  blocks(state, 2, [&](float* b) { bb.process(b, kBlock); });
}
BENCHMARK(BM_BassBoost);

static void BM_Reverb(benchmark::State& state) {
  auto reverb = std::make_unique<Reverb>();
  reverb->reset();
  const float g[4] = {42, 112, 32, 63};
  reverb->updateParameters(g, 1.0f);
  // Stereo output of 256 floats, while the send passed in is a single channel of 128.
  std::vector<float> out(2 * kBlock, 0.0f);
  blocks(state, 1, [&](float* send) { reverb->addFromMono(send, out.data(), kBlock); });
}
BENCHMARK(BM_Reverb);

static void BM_GlobalDelay(benchmark::State& state) {
  auto delay = std::make_unique<GlobalDelay>();
  delay->reset();
  const float p[7] = {100, 80, 62, 66, 0, 0, 64};
  delay->updateParameters(p, 1.0f);
  std::vector<float> out(2 * kBlock, 0.0f);
  blocks(state, 1, [&](float* send) { delay->addFromMono(send, out.data(), kBlock); });
}
BENCHMARK(BM_GlobalDelay);

static void BM_MasterEqualiser(benchmark::State& state) {
  MasterEqualiser eq;
  eq.reset();
  eq.setSettings(0, 121);
  blocks(state, 2, [&](float* b) { eq.process(b, kBlock); });
}
BENCHMARK(BM_MasterEqualiser);

BENCHMARK_MAIN();
