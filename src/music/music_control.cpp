// Silent stand-ins for the music controls until the stream and player exist.
#include "music/music_control.h"

void startMusic() {}
void stopMusic() {}
void restartMusic() {}
bool musicPlaying() { return false; }
std::int32_t musicPlayPosition() { return 0; }
void lockAudio() {}
void unlockAudio() {}
void shutdownMusic() {}
