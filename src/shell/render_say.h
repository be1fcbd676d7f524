// --say: a phoneme text sung on the speech channel (channel 15) by the singer patch, one note per
// word, rendered offline. Main thread; the synthesizer is a private one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/song_bytes.h"

// Interleaved stereo float frames of the sung text with its release tail; `globals` are the 22
// global effect settings (null: an open master without reverb or delay).
std::vector<float> renderSungText(const std::string& text, const std::uint8_t* globals);
// The same into a 44.1 kHz 16-bit stereo WAV, with the global settings of `song` (when it parses).
// False (with *error saying why the file could not be written) on failure.
bool renderSungTextFile(SongBytes song, const std::string& path, const std::string& text, std::string* error);
