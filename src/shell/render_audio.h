// --render-audio: the song rendered offline, as fast as the synthesizer goes, through the same
// player and 16-bit conversion as the live stream, into a 44 100 Hz 16-bit stereo WAV. Main thread.
#pragma once
#include <cstdint>
#include <string>

// Renders show time [startSeconds, endSeconds) of the selected song image (the synthesizer runs
// forward silently to the start). Progress goes to stderr: a bar on a terminal, else a line per
// 10 %. Writes through a temporary name, so a failure leaves nothing under `path`. Returns "" or
// what went wrong. Channels whose bit is set in `silencedChannels` start no notes.
std::string renderAudioFile(const std::string& path, double startSeconds, double endSeconds,
                            std::uint32_t silencedChannels = 0);
