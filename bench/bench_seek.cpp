// Speed of exact seeks: a seek with the snapshots of a whole pass held (copy the nearest, render
// the rest), a seek with none (render from the start), the pass through the show's length, and
// reading the snapshot cache file back. The whole start-up of a live show is printed by
// `vextal --audio-stats`; bench/startup-figures gives it at three start times, first and cached.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "music/embedded_song.h"
#include "music/song_snapshots.h"
#include "shell/music_playback.h"
#include "shell/snapshot_cache.h"

namespace {

const SongImage& image() {
  static SongImage parsed = [] {
    SongImage i;
    parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &i, nullptr);
    return i;
  }();
  return parsed;
}

void runPass(SongSnapshots& store) {
  store.bind(&image(), showSongFrames());
  store.startPass();
  while (!store.complete()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SongSnapshots& passedStore() {
  static SongSnapshots* store = [] {
    auto* s = new SongSnapshots();
    runPass(*s);
    return s;
  }();
  return *store;
}

void BM_SeekWithSnapshots(benchmark::State& state) {
  SongSnapshots& store = passedStore();
  std::uint64_t frame = std::uint64_t(state.range(0)) * kMusicSampleRate + 12345;
  auto song = std::make_unique<SongState>();
  for (auto _ : state) benchmark::DoNotOptimize(store.seek(frame, *song));
}
BENCHMARK(BM_SeekWithSnapshots)->Arg(0)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SeekWithoutSnapshots(benchmark::State& state) {
  SongSnapshots store;
  store.bind(&image(), showSongFrames());
  std::uint64_t frame = std::uint64_t(state.range(0)) * kMusicSampleRate;
  auto song = std::make_unique<SongState>();
  for (auto _ : state) benchmark::DoNotOptimize(store.seek(frame, *song));
}
BENCHMARK(BM_SeekWithoutSnapshots)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_PassThroughTheShow(benchmark::State& state) {
  SongSnapshots store;
  for (auto _ : state) runPass(store);
  state.counters["snapshots"] = double(store.entries().size());
  std::size_t bytes = 0;
  for (const auto& e : store.entries()) bytes += e.bytes();
  state.counters["MB"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_PassThroughTheShow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadSnapshotCache(benchmark::State& state) {
  std::string path = "/tmp/vextal-bench-snapshots-" + std::to_string(::getpid()) + "-000000000000000b";
  saveSnapshotCache(path, passedStore(), nullptr);
  for (auto _ : state) {
    SongSnapshots store;
    store.bind(&image(), showSongFrames());
    benchmark::DoNotOptimize(loadSnapshotCache(path, store));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadSnapshotCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
