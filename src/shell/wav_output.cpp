// WAV output: the writer's bytes through an output file.
#include "shell/wav_output.h"

#include "music/music_player.h"
#include "shell/temporary_files.h"

// Passes rendered samples to the WAV writer over an output file. When the writer fails, fail()
// puts the path before the reason and discards the output.
bool WavOutput::fail(std::string* error, const std::string& why) {
  if (error) *error = "cannot write '" + path_ + "': " + why;
  file_.discard();
  return false;
}

bool WavOutput::open(const std::string& path, std::uint64_t frames, std::string* error) {
  path_ = path;
  if (!openOutputFile(file_, path, error)) return false;
  std::string why;
  if (!wav_.open(file_.stream(), int(kMusicSampleRate), 2, frames, &why)) return fail(error, why);
  return true;
}

bool WavOutput::write(const std::int16_t* samples, std::uint32_t frames, std::string* error) {
  std::string why;
  if (!wav_.write(samples, frames, &why)) return fail(error, why);
  return true;
}

bool WavOutput::finish(std::string* error) {
  std::string why;
  // The writer finishes before the commit, so a failure here discards the output instead of
  // committing it.
  if (!wav_.finish(&why)) return fail(error, why);
  return file_.commit(error);
}
