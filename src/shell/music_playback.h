// MusicPlayback: the show's music as one object owned by main: the song choice (built-in image or
// a file), the parsed image, player and synthesizer, the audio stream while it is open, the song
// clock and its statistics. Main thread; the stream's feeder renders the player meanwhile.
// The stream lock is taken inside stop and restart; never call them with it held. One instance
// opens the process's one audio stream at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "scene/show_root.h"
#include "shell/song_bytes.h"

class Synth;

class MusicPlayback : public MusicClockLink {
 public:
  // `builtIn`: the show's own song image, played unless a file is selected (empty: none).
  explicit MusicPlayback(SongBytes builtIn = {});
  // Stops and joins the feeder before the player and synthesizer go away.
  ~MusicPlayback();
  MusicPlayback(const MusicPlayback&) = delete;
  MusicPlayback& operator=(const MusicPlayback&) = delete;

  // Reads a song image file and checks it; the show then plays it instead of the built-in song.
  // False with *error naming what is wrong (file, field and byte offset).
  bool selectSongFile(const std::string& path, std::string* error);
  // The image start() plays: the selected file, else the built-in song.
  SongBytes selectedSong() const;

  // Parses the song and attaches the player and synthesizer; then, if `openStream`, opens the
  // audio output (the feeder renders silence until restart). False with one line in *note saying
  // why there is no sound (the show then runs silent on the performance counter).
  bool start(bool openStream, const AudioOpenConfig& config, std::string* note);
  // Stops the song for the rest of the show (under the stream lock); the stream plays silence.
  void stop();
  // Plays the song from show time `startSeconds`: the synthesizer is reset and run forward
  // silently to that time (off the stream lock), then playback starts at the stream's render
  // position, which is recorded so that the song position reads startSeconds when the song's
  // first rendered sample is heard. Does nothing without a parsed song or an open stream.
  void restart(double startSeconds = 0.0);
  // A parsed song is in its playing state on an open stream.
  bool playing() override;
  // Audible song position in bytes of the 44 100 Hz 16-bit stereo stream (176 400 a second):
  // the start time's bytes plus what has been heard since the song's first rendered frame
  // (negative before it is heard).
  std::int32_t playPosition() override;
  // Stops and joins the feeder thread and closes the stream. Safe to call again.
  void shutdown();

  // One line of figures for --audio-stats: feeder cycles, underruns, the largest distance
  // between the device's cursor and the fill position, and how far the song position the clock
  // read ever was from the device's own count of bytes played (the clock's offset from what is
  // heard).
  std::string statsLine() const;

  // The player (tests look at its state).
  MusicPlayer& player() { return player_; }

 private:
  SongBytes builtIn_;
  std::vector<std::uint8_t> songFile_;
  bool songFileSelected_ = false;
  SongImage image_;
  bool parsed_ = false;
  std::unique_ptr<Synth> synth_;
  MusicPlayer player_;
  bool streamOpen_ = false;
  // Stream byte offset at which the song's first frame was rendered, and the bytes of show time
  // skipped before it (the start time).
  std::uint32_t songStartPosition_ = 0;
  std::int64_t skippedBytes_ = 0;
  // Song position reads compared with the device's own count of bytes played.
  std::uint64_t clockReads_ = 0;
  double clockOffsetSum_ = 0.0;
  double clockOffsetMax_ = 0.0;
};
