// A 44.1 kHz 16-bit stereo WAV of a known length, written as it is rendered, to any output the
// user names (core/output_file.h): a regular file through a temporary name, standard output
// ("-"), a FIFO or a device in place. The header holds the final sizes from the start, so a
// stream gets the same bytes as a file. Main thread.
#pragma once
#include <cstdint>
#include <string>

#include "core/output_file.h"
#include "platform/process.h"
#include "shell/wav_file.h"

class WavOutput {
 public:
  // Opens `path` for `frames` stereo frames. False with *error when it cannot be written.
  bool open(const std::string& path, std::uint64_t frames, std::string* error);
  // Appends interleaved stereo frames. False with *error on a failed write (a full disk).
  bool write(const std::int16_t* samples, std::uint32_t frames, std::string* error);
  // Completes the file and puts it under its name. False with *error when that fails; an
  // output not finished is discarded (nothing is left under the name).
  bool finish(std::string* error);

 private:
  bool fail(std::string* error, const std::string& why);

  std::string path_;
  core::OutputFile file_{&platform::replaceFile};
  WavWriter wav_;
};
