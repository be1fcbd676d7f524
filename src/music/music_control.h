// What the shell and the clock ask of the music: choose the song image, start (parse, reset the
// synthesizer, open the audio stream playing silence), stop, restart from the first tick (or
// from a later show time), the play state and the audible song position. Main thread.
// The stream lock is taken inside stop and restart; never call them with it held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/audio_stream.h"

// The show's own song image (compiled in by the shell); played unless a file is selected.
void setBuiltInSong(const std::uint8_t* data, std::size_t size);
// Reads a song image file and checks it; the show then plays it instead of the embedded song.
// Returns "" or a message naming what is wrong (file, field and byte offset).
std::string selectSongFile(const std::string& path);
// The image startMusic() plays: the selected file, else the built-in song (empty if none).
void selectedSongImage(const std::uint8_t** data, std::size_t* size);

// Parses the song and attaches the player and synthesizer; then, if `openStream`, opens the
// audio output (the feeder renders silence until restartMusic). Returns "" or one line saying
// why there is no sound (the show then runs silent on the performance counter).
std::string startMusic(bool openStream = true, const AudioOpenConfig& config = {});
// Stops the song for the rest of the show (under the stream lock); the stream plays silence.
void stopMusic();
// Plays the song from show time `startSeconds`: the synthesizer is reset and run forward
// silently to that time (off the stream lock), then playback starts at the stream's render
// position, which is recorded so that the song position reads startSeconds when the song's
// first rendered sample is heard. Does nothing without a parsed song or an open stream.
void restartMusic(double startSeconds = 0.0);
// A parsed song is in its playing state on an open stream.
bool musicPlaying();
// Audible song position in bytes of the 44 100 Hz 16-bit stereo stream (176 400 a second):
// the start time's bytes plus what has been heard since the song's first rendered frame
// (negative before it is heard).
std::int32_t musicPlayPosition();
// Stops and joins the feeder thread and closes the stream; the player may then go away.
void shutdownMusic();

// One line of figures for --audio-stats: feeder cycles, underruns, the largest distance between
// the device's cursor and the fill position, and how far the song position the clock read ever
// was from the device's own count of bytes played (the clock's offset from what is heard).
std::string musicStatsLine();

class MusicPlayer;
// The process-wide player (tests look at its state and set its tap).
MusicPlayer& musicPlayer();
