// The process-wide song player, synthesizer and stream, and the song clock of the show.
#include "music/music_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"

namespace {
const std::uint8_t* builtInSong = nullptr;
std::size_t builtInSongSize = 0;
std::vector<std::uint8_t> songFile;
bool songFileSelected = false;
SongImage image;
bool parsed = false;
MusicPlayer player;
std::unique_ptr<Synth> synth;
bool streamOpen = false;
// Stream byte offset at which the song's first frame was rendered, and the bytes of show time
// skipped before it (the start time).
std::uint32_t songStartPosition = 0;
std::int64_t skippedBytes = 0;
// Declared after the player and synthesizer, so destroyed before them: the feeder is joined
// before they go away even when the process ends with the stream open.
struct ShutdownAtExit {
  ~ShutdownAtExit() { closeAudio(); }
} shutdownAtExit;
// Song position reads compared with the device's own count of bytes played.
std::uint64_t clockReads = 0;
double clockOffsetSum = 0.0;
double clockOffsetMax = 0.0;
}  // namespace

MusicPlayer& musicPlayer() { return player; }

void setBuiltInSong(const std::uint8_t* data, std::size_t size) {
  builtInSong = data;
  builtInSongSize = size;
}

std::string selectSongFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the song image '" + path + "'";
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read the song image '" + path + "'";
  SongImage check;
  std::string problem = parseSongImage(bytes.data(), bytes.size(), &check);
  if (!problem.empty()) return "song image '" + path + "': " + problem;
  songFile = std::move(bytes);
  songFileSelected = true;
  return "";
}

void selectedSongImage(const std::uint8_t** data, std::size_t* size) {
  if (songFileSelected) {
    *data = songFile.data();
    *size = songFile.size();
  } else {
    *data = builtInSong;
    *size = builtInSongSize;
  }
}

std::string startMusic(bool openStream, const AudioOpenConfig& config) {
  shutdownMusic();
  player.ready.store(0);
  player.state.store(kStopped);
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  selectedSongImage(&data, &size);
  std::string problem = parseSongImage(data, size, &image);
  parsed = problem.empty();
  std::string result;
  if (parsed) {
    if (!synth) synth = std::make_unique<Synth>();
    player.attach(&image, synth.get());
  } else {
    result = "the song does not parse (" + problem + "); no music";
  }
  if (!openStream) return result;
  std::string error;
  streamOpen = openAudio(&renderMusic, &player, config, &error);
  if (!streamOpen && result.empty()) result = "no sound (" + error + "); the show plays silent";
  return result;
}

void stopMusic() {
  lockAudio();
  player.stop();
  unlockAudio();
}

void restartMusic(double startSeconds) {
  if (!parsed || !streamOpen) return;
  lockAudio();
  player.stop();
  player.ready.store(0);  // keeps the feeder out of the player while it is reset and run forward
  unlockAudio();
  player.restart(false);
  std::uint64_t skip = 0;
  if (std::isfinite(startSeconds) && startSeconds > 0.0) skip = std::uint64_t(std::llround(startSeconds * kMusicSampleRate));
  player.skipFrames(skip);
  lockAudio();
  songStartPosition = renderPosition();
  skippedBytes = std::int64_t(skip) * 4;
  player.ready.store(1);
  unlockAudio();
}

bool musicPlaying() { return streamOpen && player.ready.load() != 0 && player.state.load() == kPlaying; }

std::int32_t musicPlayPosition() {
  // What the device itself says is heard (bytes played, one buffer behind the rendering), read
  // just before and just after: the position read should lie between the two.
  std::uint32_t before = std::uint32_t(platform::audioPlayedBytes()) - kStreamBufferBytes;
  std::uint32_t position = playPosition();
  std::uint32_t after = std::uint32_t(platform::audioPlayedBytes()) - kStreamBufferBytes;
  std::int32_t heard = std::int32_t(position - songStartPosition);
  std::int32_t early = std::int32_t(position - before), late = std::int32_t(position - after);
  std::int32_t outside = early < 0 ? early : late > 0 ? late : 0;
  double offsetMs = double(outside) * 1000.0 / kStreamBytesPerSecond;
  ++clockReads;
  clockOffsetSum += offsetMs;
  clockOffsetMax = std::max(clockOffsetMax, std::fabs(offsetMs));
  return std::int32_t(skippedBytes + heard);
}

std::string musicStatsLine() {
  AudioStats s = audioStats();
  char line[400];
  std::snprintf(line, sizeof line,
                "audio: %llu feeder cycles, %llu frames, %llu underruns, largest pending %llu bytes (%.1f ms); "
                "clock: %llu reads, offset from the heard position mean %.3f ms, largest %.3f ms",
                (unsigned long long)s.cycles, (unsigned long long)s.framesRendered, (unsigned long long)s.underruns,
                (unsigned long long)s.maxPendingBytes, double(s.maxPendingBytes) * 1000.0 / kStreamBytesPerSecond,
                (unsigned long long)clockReads, clockReads ? clockOffsetSum / double(clockReads) : 0.0, clockOffsetMax);
  return line;
}

void shutdownMusic() {
  closeAudio();
  streamOpen = false;
}
