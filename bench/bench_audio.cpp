// Speed of the audio path apart from the synthesizer: float to 16-bit conversion of a full
// feeder cycle, and the song player stepping through the built-in song with no synthesizer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/pcm.h"
#include "music/embedded_song.h"
#include "music/music_player.h"
#include "music/song_image.h"

static void BM_ConvertFeederCycle(benchmark::State& state) {
  const std::size_t samples = 16376 * 2;  // the largest cycle
  std::vector<float> in(samples);
  for (std::size_t i = 0; i < samples; ++i) in[i] = float(i % 2001) / 1000.0f - 1.0f;
  std::vector<std::uint8_t> out(samples * 2);
  for (auto _ : state) {
    convertSamplesToBytes(in.data(), out.data(), samples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(samples));
}
BENCHMARK(BM_ConvertFeederCycle);

static void BM_PlayerStepsTheBuiltInSong(benchmark::State& state) {
  SongImage image;
  parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &image, nullptr);
  auto player = std::make_unique<MusicPlayer>();
  player->attach(&image, nullptr);
  std::vector<float> buffer(2 * 1024);
  for (auto _ : state) {
    player->restart();
    for (int i = 0; i < 44100 * 10 / 1024; ++i) player->render(buffer.data(), 1024);  // ten seconds
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * 44100 * 10);
}
BENCHMARK(BM_PlayerStepsTheBuiltInSong);
BENCHMARK_MAIN();
