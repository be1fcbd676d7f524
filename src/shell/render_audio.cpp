// Offline song rendering into a WAV file (libsndfile).
#include "shell/render_audio.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/audio_stream.h"
#include "music/music_control.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"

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
}  // namespace

std::string renderAudioFile(const std::string& path, double startSeconds, double endSeconds,
                            std::uint32_t silencedChannels) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  selectedSongImage(&data, &size);
  SongImage image;
  std::string problem = parseSongImage(data, size, &image);
  if (!problem.empty()) return "the song image does not parse: " + problem;
  if (!(endSeconds > startSeconds)) return "--end must come after --start";

  auto synth = std::make_unique<Synth>();
  auto player = std::make_unique<MusicPlayer>();
  player->silencedChannels = silencedChannels;
  player->attach(&image, synth.get());
  player->restart();
  std::uint64_t first = std::uint64_t(std::llround(startSeconds * kMusicSampleRate));
  std::uint64_t last = std::uint64_t(std::llround(endSeconds * kMusicSampleRate));
  player->skipFrames(first);

  std::string temporary = path + ".part" + std::to_string(::getpid());
  SF_INFO info{};
  info.samplerate = int(kMusicSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
  if (!file) return "cannot write '" + path + "': " + sf_strerror(nullptr);

  constexpr std::uint32_t kChunk = 4096;
  std::vector<float> frames(2 * kChunk);
  std::vector<std::int16_t> samples(2 * kChunk);
  bool terminal = ::isatty(2) == 1;
  int shown = -1;
  std::uint64_t total = last - first;
  std::string error;
  for (std::uint64_t done = 0; done < total;) {
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(kChunk, total - done));
    player->render(frames.data(), n);
    convertSamples(frames.data(), samples.data(), std::size_t(n) * 2);
    if (sf_writef_short(file, samples.data(), sf_count_t(n)) != sf_count_t(n)) {
      error = "cannot write '" + path + "': " + sf_strerror(file);
      break;
    }
    done += n;
    showProgress(terminal, int(done * 100 / total), &shown);
  }
  if (sf_close(file) != 0 && error.empty()) error = "cannot write '" + path + "'";
  if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) error = "cannot write '" + path + "'";
  if (!error.empty()) std::remove(temporary.c_str());
  return error;
}
