// Speed of the song compiler on sources that grow: N tempo lines (each position is converted
// through the tempo map built so far), a pattern played until it gives N events, and the shipped
// song. The time per line or event should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song_source.h"

namespace {
std::string bankLine() {
  std::string line = "bank 4 0 0 0";
  for (int i = 0; i < 90; ++i) line += " 0";
  return line + "\n";
}

void compile(benchmark::State& state, const std::string& source, std::int64_t items) {
  std::vector<std::uint8_t> image;
  for (auto _ : state) {
    std::string error = compileSongSource(source, "bench.song", &image);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * items);
}
}  // namespace

static void BM_CompileTempoLines(benchmark::State& state) {
  const int lines = int(state.range(0));
  std::string source;
  for (int i = 0; i < lines; ++i)
    source += "tempo " + std::to_string(1 + i / 4) + ":" + std::to_string(1 + i % 4) + " " + std::to_string(371519 + i % 7) + "\n";
  source += bankLine() + "channel 0\n  note 1:1 C3 100 1\nend\n";
  compile(state, source, lines);
}
BENCHMARK(BM_CompileTempoLines)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

static void BM_CompilePatternEvents(benchmark::State& state) {
  // Eight notes a bar, each an on and an off: events / 16 bars.
  const long long times = state.range(0) / 16;
  std::string source = bankLine() + "pattern bar\n";
  for (int i = 0; i < 8; ++i) source += "  note 1:" + std::to_string(1 + i / 2) + ":" + std::to_string(i % 2) + "/2 " + std::to_string(48 + i) + " 100 1/4\n";
  source += "end\nchannel 0\n  play bar 1:1 " + std::to_string(times) + " 4\nend\n";
  compile(state, source, times * 16);
}
BENCHMARK(BM_CompilePatternEvents)->Arg(16000)->Arg(160000)->Unit(benchmark::kMillisecond);

static void BM_CompileShippedSong(benchmark::State& state) {
  std::ifstream in(std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song", std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  compile(state, source, 1);
}
BENCHMARK(BM_CompileShippedSong)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
