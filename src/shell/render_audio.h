// --render-audio: the song rendered offline, as fast as the synthesizer goes, through the same
// player and 16-bit conversion as the live stream, into a 44 100 Hz 16-bit stereo WAV. Main thread.
#pragma once
#include <cstdint>
#include <string>

#include "shell/song_bytes.h"

// Renders show time [startSeconds, endSeconds) of the song image `song` (the synthesizer runs
// forward silently to the start). Progress goes to stderr: a bar on a terminal, else a line per
// 10 %. Writes through a temporary name, so a failure leaves nothing under `path`. False (with
// *error saying what went wrong) on failure. Channels whose bit is set in `silencedChannels`
// start no notes.
bool renderAudioFile(SongBytes song, const std::string& path, double startSeconds, double endSeconds,
                     std::uint32_t silencedChannels, std::string* error);
