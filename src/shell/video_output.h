// The show, or a span of it, to a video file: frames rendered off the real-time clock at a fixed
// rate and piped into ffmpeg (H.264 in MP4 by default; the extension picks the container), with
// the soundtrack of exactly the same span when one is given. Main thread.
#pragma once
#include <string>

struct ShowState;

struct VideoRequest {
  std::string path;
  double start = 0.0;
  double end = 0.0;
  int fps = 60;
  std::string audioPath;  // a WAV of the same span, or empty for a silent video
};

// Frames in [start, end) at fps: frame i shows time start + i / fps.
long videoFrameCount(double start, double end, int fps);
// Renders and encodes; on failure leaves nothing under the final name and explains in *error.
bool renderVideo(ShowState& state, const VideoRequest& request, std::string* error);
