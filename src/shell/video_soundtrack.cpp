// The video's soundtrack: offline song rendering into a temporary WAV for the video's span.
#include "shell/video_soundtrack.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "shell/render_audio.h"

namespace {
// A fresh, empty file in the temporary folder (TMPDIR, else /tmp); "" if none can be made.
std::string makeTemporaryWav() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/vextal-soundtrack-XXXXXX.wav";
  int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) return "";
  ::close(fd);
  return pattern;
}
}  // namespace

double soundtrackEnd(double start, double end, int fps) {
  return start + double(videoFrameCount(start, end, fps)) / double(fps);
}

bool renderVideoWithSoundtrack(ShowState& state, VideoRequest request, bool withSound, std::string* error) {
  std::string wav;
  if (withSound && videoFrameCount(request.start, request.end, request.fps) > 0) {
    wav = makeTemporaryWav();
    if (wav.empty()) {
      *error = "cannot make a temporary file for the soundtrack";
      return false;
    }
    std::string problem = renderAudioFile(wav, request.start, soundtrackEnd(request.start, request.end, request.fps));
    if (!problem.empty()) {
      std::remove(wav.c_str());
      *error = "the soundtrack: " + problem;
      return false;
    }
    request.audioPath = wav;
  }
  bool ok = renderVideo(state, request, error);
  if (!wav.empty()) std::remove(wav.c_str());
  return ok;
}
