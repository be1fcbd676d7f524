// Writing 16-bit PCM WAV data of a known length block by block (the song render, --say, the
// video's soundtrack): the canonical 44-byte RIFF/WAVE header with its final sizes first, then
// little-endian samples, so it never seeks and any stream takes it (a file, a pipe, a device).
// One writer per stream; main thread. Limit: up to 4 GiB of samples, as the format allows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
 public:
  // Each call that fails puts the reason in *error (the caller names the file: it may be writing
  // under a temporary name).
  // Writes the header for `frames` frames to `stream`, which stays the caller's.
  bool open(std::FILE* stream, int sampleRate, int channels, std::uint64_t frames, std::string* error);
  // Appends `frames` frames of interleaved samples; false past the announced length or when
  // they cannot be written.
  bool write(const std::int16_t* samples, std::size_t frames, std::string* error);
  // Flushes; false when any of it could not be written or fewer frames came than announced.
  bool finish(std::string* error);

 private:
  std::FILE* file_ = nullptr;
  int channels_ = 0;
  std::uint64_t framesLeft_ = 0;
  bool failed_ = false;
};
