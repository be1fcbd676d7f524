// Offline song rendering into a WAV file.
#include "shell/render_audio.h"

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
#include "shell/music_playback.h"
#include "shell/snapshot_cache.h"
#include "shell/wav_file.h"

namespace {
// Renders a span of a song to a WAV file, chunk by chunk. renderAudioFile parses the song image,
// brings a SongState to the first frame with the help of cached snapshots, then repeats synthesis,
// 16-bit conversion and writing until the span is done. The samples go to a temporary file that
// replaces the target only after a successful close. showProgress reports the percentage and uses
// lastShown to stay quiet while nothing visible has changed.
void showProgress(bool terminal, int percent, int* lastShown) {
  if (terminal) {
    if (percent == *lastShown) return;
    int filled = percent * 30 / 100;
    std::fprintf(stderr, "\rrendering audio [%.*s%.*s] %3d%%", filled, "##############################", 30 - filled,
                 "..............................", percent);
    if (percent == 100) std::fprintf(stderr, "\n");
  } else {
    // The second test lets the first call through: -1 / 10 is 0 in C++, which would otherwise
    // match a percentage below 10.
    if (percent / 10 == *lastShown / 10 && *lastShown >= 0) return;
    std::fprintf(stderr, "rendering audio: %d%%\n", percent / 10 * 10);
  }
  *lastShown = percent;
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}
}  // namespace

bool renderAudioFile(SongBytes song, const std::string& path, double startSeconds, double endSeconds,
                     std::uint32_t silencedChannels, std::string* error) {
  SongImage image;
  std::string problem;
  if (!parseSongImage(song.data, song.size, &image, &problem)) return fail(error, "the song image does not parse: " + problem);
  if (!(endSeconds > startSeconds)) return fail(error, "--end must come after --start");

  // Times become frame numbers, and the end frame is not included: 1.5 seconds at 44100 Hz is
  // frame 66150.
  std::uint64_t first = std::uint64_t(std::llround(startSeconds * kMusicSampleRate));
  std::uint64_t last = std::uint64_t(std::llround(endSeconds * kMusicSampleRate));
  // A render from a later start begins at the nearest snapshot (from the cache) and keeps the
  // snapshots it passes for the next time; one from the song's start has no use for them.
  SongSnapshots snapshots;
  snapshots.bind(&image, showSongFrames(), silencedChannels);
  std::string cache = first > 0 ? snapshotCachePath(song, silencedChannels) : "";
  loadSnapshotCache(cache, snapshots);
  std::size_t cached = snapshots.entries().size();
  bool keep = first > 0;
  auto state = std::make_unique<SongState>();
  snapshots.seek(first, *state, keep);
  state->player.ready.store(1);

  // The process id keeps two runs that write the same path from sharing one temporary file.
  std::string temporary = path + ".part" + std::to_string(platform::processId());
  WavWriter file;
  std::string failure, why;
  if (!file.open(temporary, int(kMusicSampleRate), 2, &why)) return fail(error, "cannot write '" + path + "': " + why);

  constexpr std::uint32_t kChunk = 4096;
  std::vector<float> frames(2 * kChunk);
  std::vector<std::int16_t> samples(2 * kChunk);
  bool terminal = platform::stderrIsTerminal();
  int shown = -1;
  std::uint64_t total = last - first;
  for (std::uint64_t done = 0; done < total;) {
    // The last chunk is cut to fit: 10000 frames go out as 4096, 4096 and 1808.
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(kChunk, total - done));
    snapshots.advance(*state, n, frames.data(), keep);
    convertSamples(frames.data(), samples.data(), std::size_t(n) * 2);
    if (!file.write(samples.data(), n, &why)) {
      failure = "cannot write '" + path + "': " + why;
      break;
    }
    done += n;
    showProgress(terminal, int(done * 100 / total), &shown);
  }
  // close stands first in the condition so that it runs even after a failed write, and the earlier
  // message is kept.
  if (!file.close(&why) && failure.empty()) failure = "cannot write '" + path + "': " + why;
  if (failure.empty() && !platform::replaceFile(temporary, path, &why)) failure = "cannot write '" + path + "': " + why;
  if (failure.empty()) {
    // Saves only when the render added snapshots; a failed save goes unreported because the WAV is
    // already in place.
    if (snapshots.entries().size() > cached) saveSnapshotCache(cache, snapshots, nullptr);
    return true;
  }
  std::remove(temporary.c_str());
  return fail(error, failure);
}
