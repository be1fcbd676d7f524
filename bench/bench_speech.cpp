// Speed of the speech synthesizer: one control tick plus one 128-frame block through the seven
// resonators and the output chain, as the engine runs it for channel 15.
#include <benchmark/benchmark.h>

#include <vector>

#include "speech/speech_synth.h"

static void BM_SpeechBlock(benchmark::State& state) {
  speech::SpeechSynth synth;
  const char* slots[speech::kTextSlots] = {"DHAX kwIHk br4AHUHn fAAks "};
  synth.setTexts(slots);
  std::vector<float> block(2 * 128);
  int phase = 0;
  for (auto _ : state) {
    for (int i = 0; i < 128; ++i, ++phase) block[2 * i] = block[2 * i + 1] = float(phase % 337) / 337.0f - 0.5f;
    synth.controlTick();
    synth.process(block.data(), 128);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_SpeechBlock);
BENCHMARK_MAIN();
