// A 44.1 kHz 16-bit stereo WAV of a known length, written as it is rendered, to a regular file
// (libsndfile, through a temporary name) or to a stream: standard output ("-"), a FIFO or a
// device, written in place. libsndfile cannot write a WAV to a stream (it goes back to fill in
// the header at the end), so there its header for the known length goes first and the samples
// follow as little-endian 16-bit words: the same bytes as the file. Main thread.
#pragma once
#include <cstdint>
#include <string>

#include "core/output_file.h"

typedef struct sf_private_tag SNDFILE;

class WavOutput {
 public:
  WavOutput() = default;
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;
  // Unfinished output is discarded: nothing is left under the name.
  ~WavOutput() { abandon(); }

  // Opens `path` for `frames` stereo frames. False with *error when it cannot be written.
  bool open(const std::string& path, std::uint64_t frames, std::string* error);
  // Appends interleaved stereo frames. False with *error on a failed write (a full disk).
  bool write(const std::int16_t* samples, std::uint32_t frames, std::string* error);
  // Completes the file and puts it under its name. False with *error when that fails.
  bool finish(std::string* error);
  void abandon();

 private:
  bool fail(std::string* error, const std::string& why);

  std::string path_;
  core::OutputFile file_;
  SNDFILE* sound_ = nullptr;  // a regular file: libsndfile writes it
  std::uint64_t framesLeft_ = 0;
};
