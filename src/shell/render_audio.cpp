// Offline song rendering into a WAV file (or a stream).
#include "shell/render_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/pcm.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/song_snapshots.h"
#include "music/synth.h"
#include "platform/process.h"
#include "platform/quit_signal.h"
#include "shell/music_playback.h"
#include "shell/snapshot_cache.h"
#include "shell/wav_output.h"

namespace {
void showProgress(bool terminal, int percent, int* lastShown) {
  if (terminal) {
    if (percent == *lastShown) return;
    int filled = percent * 30 / 100;
    std::fprintf(stderr, "\rrendering audio [%.*s%.*s] %3d%%", filled, "##############################", 30 - filled,
                 "..............................", percent);
    if (percent == 100) std::fprintf(stderr, "\n");
  } else {
    if (percent / 10 == *lastShown / 10 && *lastShown >= 0) return;
    std::fprintf(stderr, "rendering audio: %d%%\n", percent / 10 * 10);
  }
  *lastShown = percent;
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The song as 16-bit frames. Past the song's end the synthesizer only rings out: once its
// output has been silent in 16 bits for two seconds (longer than any echo of the effects), it
// stays silent, and the rest is zeros without running it.
class SongFrames {
 public:
  SongFrames(const SongImage& image, std::uint32_t silencedChannels) {
    player_.silencedChannels = silencedChannels;
    player_.attach(&image, synth_.get());
    player_.restart();
  }
  void render(std::int16_t* out, std::uint32_t frames) {
    const std::size_t samples = std::size_t(frames) * 2;
    if (quietFrames_ >= kQuietFrames) {
      std::fill_n(out, samples, std::int16_t(0));
      return;
    }
    player_.render(floats_.data(), frames);
    convertSamples(floats_.data(), out, samples);
    const bool silent = std::all_of(out, out + samples, [](std::int16_t s) { return s == 0; });
    quietFrames_ = player_.state.load() == kSongEnded && silent ? quietFrames_ + frames : 0;
  }
  static constexpr std::uint32_t kChunk = 4096;

 private:
  static constexpr std::uint64_t kQuietFrames = 2 * kMusicSampleRate;
  std::unique_ptr<Synth> synth_ = std::make_unique<Synth>();
  MusicPlayer player_;
  std::vector<float> floats_ = std::vector<float>(2 * kChunk);
  std::uint64_t quietFrames_ = 0;
};
}  // namespace

bool renderAudioFile(SongBytes song, const std::string& path, double startSeconds, double endSeconds,
                     std::uint32_t silencedChannels, std::string* error) {
  SongImage image;
  std::string problem;
  if (!parseSongImage(song.data, song.size, &image, &problem)) return fail(error, "the song image does not parse: " + problem);
  if (!(endSeconds > startSeconds)) return fail(error, "--end must come after --start");

  const std::uint64_t first = std::uint64_t(std::llround(startSeconds * kMusicSampleRate));
  const std::uint64_t last = std::uint64_t(std::llround(endSeconds * kMusicSampleRate));
  WavOutput out;
  if (!out.open(path, last - first, error)) return false;

  // A render from a later start begins at the nearest snapshot (from the cache) and keeps the
  // snapshots it passes for the next time; one from the song's start has no use for them. Past
  // the show's end it goes on from there in chunks (a quit is looked at between them).
  SongSnapshots snapshots;
  snapshots.bind(&image, showSongFrames(), silencedChannels);
  const std::string cache = first > 0 ? snapshotCachePath(song, silencedChannels) : "";
  loadSnapshotCache(cache, snapshots);
  const std::size_t cached = snapshots.entries().size();
  const bool keep = first > 0;
  auto state = std::make_unique<SongState>();
  snapshots.seek(std::min(first, showSongFrames()), *state, keep);
  state->player.ready.store(1);

  constexpr std::uint32_t kChunk = 4096;
  // Past the song's end the synthesizer only rings out: once its output has been silent in 16
  // bits for two seconds (longer than any echo of the effects), it stays silent, and the rest is
  // zeros without running it.
  constexpr std::uint64_t kQuietFrames = 2 * kMusicSampleRate;
  std::vector<float> frames(2 * kChunk);
  std::vector<std::int16_t> samples(2 * kChunk);
  const bool terminal = platform::stderrIsTerminal();
  int shown = -1;
  std::uint64_t quiet = 0;
  const std::uint64_t from = state->frame;
  for (std::uint64_t at = from; at < last;) {
    if (platform::quitSignal() != 0) return fail(error, "interrupted: nothing written to '" + path + "'");
    const std::uint64_t limit = at < first ? first : last;
    const auto n = std::uint32_t(std::min<std::uint64_t>(kChunk, limit - at));
    const std::size_t count = std::size_t(n) * 2;
    if (quiet >= kQuietFrames) {
      std::fill_n(samples.data(), count, std::int16_t(0));
    } else {
      snapshots.advance(*state, n, frames.data(), keep);
      convertSamples(frames.data(), samples.data(), count);
      const bool silent = std::all_of(samples.data(), samples.data() + count, [](std::int16_t v) { return v == 0; });
      quiet = state->player.state.load() == kSongEnded && silent ? quiet + n : 0;
    }
    if (at >= first && !out.write(samples.data(), n, error)) return false;
    at += n;
    showProgress(terminal, int((at - from) * 100 / (last - from)), &shown);
  }
  if (platform::quitSignal() != 0) return fail(error, "interrupted: nothing written to '" + path + "'");
  if (!out.finish(error)) return false;
  if (snapshots.entries().size() > cached) saveSnapshotCache(cache, snapshots, nullptr);
  return true;
}
