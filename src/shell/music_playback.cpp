// The show's music playback: song choice, player and synthesizer on the audio stream, and the
// song clock with its statistics.
#include "shell/music_playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "music/synth.h"

MusicPlayback::MusicPlayback(SongBytes builtIn) : builtIn_(builtIn) {}

// The body runs before the members go: the feeder is joined while the player and synthesizer
// it renders are still alive.
MusicPlayback::~MusicPlayback() { shutdown(); }

bool MusicPlayback::selectSongFile(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = "cannot read the song image '" + path + "': it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read the song image '" + path + "'";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  try {  // a read error (EIO, or a directory after all) throws from the stream buffer
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) {
    if (error) *error = "cannot read the song image '" + path + "'";
    return false;
  }
  SongImage check;
  std::string problem;
  if (!parseSongImage(bytes.data(), bytes.size(), &check, &problem)) {
    if (error) *error = "song image '" + path + "': " + problem;
    return false;
  }
  songFile_ = std::move(bytes);
  songFileSelected_ = true;
  return true;
}

SongBytes MusicPlayback::selectedSong() const {
  if (songFileSelected_) return {songFile_.data(), songFile_.size()};
  return builtIn_;
}

bool MusicPlayback::start(bool openStream, const AudioOpenConfig& config, std::string* note) {
  shutdown();
  player_.ready.store(0);
  player_.state.store(kStopped);
  SongBytes song = selectedSong();
  std::string problem;
  parsed_ = parseSongImage(song.data, song.size, &image_, &problem);
  std::string result;
  if (parsed_) {
    if (!synth_) synth_ = std::make_unique<Synth>();
    player_.attach(&image_, synth_.get());
  } else {
    result = "the song does not parse (" + problem + "); no music";
  }
  if (openStream) {
    std::string error;
    streamOpen_ = openAudio(&renderMusic, &player_, config, &error);
    if (!streamOpen_ && result.empty()) result = "no sound (" + error + "); the show plays silent";
  }
  if (result.empty()) return true;
  if (note) *note = result;
  return false;
}

void MusicPlayback::stop() {
  lockAudio();
  player_.stop();
  unlockAudio();
}

void MusicPlayback::restart(double startSeconds) {
  if (!parsed_ || !streamOpen_) return;
  lockAudio();
  player_.stop();
  player_.ready.store(0);  // keeps the feeder out of the player while it is reset and run forward
  unlockAudio();
  player_.restart(false);
  std::uint64_t skip = 0;
  if (std::isfinite(startSeconds) && startSeconds > 0.0) skip = std::uint64_t(std::llround(startSeconds * kMusicSampleRate));
  player_.skipFrames(skip);
  lockAudio();
  songStartPosition_ = renderPosition();
  skippedBytes_ = std::int64_t(skip) * 4;
  player_.ready.store(1);
  unlockAudio();
}

bool MusicPlayback::playing() {
  return streamOpen_ && player_.ready.load() != 0 && player_.state.load() == kPlaying;
}

std::int32_t MusicPlayback::playPosition() {
  // What the device itself says is heard, read just before and just after: the position read
  // should lie between the two.
  std::uint32_t before = deviceHeardPosition();
  std::uint32_t position = ::playPosition();
  std::uint32_t after = deviceHeardPosition();
  std::int32_t heard = std::int32_t(position - songStartPosition_);
  std::int32_t early = std::int32_t(position - before), late = std::int32_t(position - after);
  std::int32_t outside = early < 0 ? early : late > 0 ? late : 0;
  double offsetMs = double(outside) * 1000.0 / kStreamBytesPerSecond;
  ++clockReads_;
  clockOffsetSum_ += offsetMs;
  clockOffsetMax_ = std::max(clockOffsetMax_, std::fabs(offsetMs));
  return std::int32_t(skippedBytes_ + heard);
}

std::string MusicPlayback::statsLine() const {
  AudioStats s = audioStats();
  char line[400];
  std::snprintf(line, sizeof line,
                "audio: %llu feeder cycles, %llu frames, %llu underruns, largest pending %llu bytes (%.1f ms); "
                "clock: %llu reads, offset from the heard position mean %.3f ms, largest %.3f ms",
                (unsigned long long)s.cycles, (unsigned long long)s.framesRendered, (unsigned long long)s.underruns,
                (unsigned long long)s.maxPendingBytes, double(s.maxPendingBytes) * 1000.0 / kStreamBytesPerSecond,
                (unsigned long long)clockReads_, clockReads_ ? clockOffsetSum_ / double(clockReads_) : 0.0,
                clockOffsetMax_);
  return line;
}

void MusicPlayback::shutdown() {
  // Only the stream this playback opened: another owner's stream is left alone.
  if (streamOpen_) closeAudio();
  streamOpen_ = false;
}
