// Writing 16-bit PCM WAV files block by block (the song render, --say, the video's soundtrack):
// the canonical 44-byte RIFF/WAVE header, little-endian samples, the sizes patched at close.
// One writer per file; main thread. Limit: up to 4 GiB of samples, as the format allows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // closes a file still open (its result unchecked)

  // Each call that fails puts the reason in *error (the caller names the file: it may be writing
  // under a temporary name).
  // Creates (or truncates) `path`.
  bool open(const std::string& path, int sampleRate, int channels, std::string* error);
  // Appends `frames` frames of interleaved samples; false when they do not fit the format or
  // cannot be written.
  bool write(const std::int16_t* samples, std::size_t frames, std::string* error);
  // Completes the header and closes; false when any of the file could not be written.
  bool close(std::string* error);

 private:
  std::FILE* file_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::uint64_t dataBytes_ = 0;
  bool failed_ = false;
};
