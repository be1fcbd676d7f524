// What the shell and the clock ask of the music: start (parse the song, reset the synthesizer,
// open the audio stream playing silence), stop, restart from the first tick, the play state and
// the audible play position. Main thread.
// Until the audio stream and player exist these are silent stand-ins: no song ever plays.
#pragma once
#include <cstdint>

void startMusic();
void stopMusic();
void restartMusic();
// A parsed song is in its playing state.
bool musicPlaying();
// Audible position of the song in bytes of the 44 100 Hz 16-bit stereo stream.
std::int32_t musicPlayPosition();
void lockAudio();
void unlockAudio();
// Stops the feeder thread and closes the stream; the player may then go away.
void shutdownMusic();
