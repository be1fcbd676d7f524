// The show, or a span of it, to a video file: frames rendered off the real-time clock at a fixed
// rate and piped into ffmpeg (H.264 in MP4 by default; the extension picks the container), with
// the soundtrack of exactly the same span when one is given. Main thread.
#pragma once
#include <string>
#include <vector>

class VideoWorkerPool;
struct ShowState;

struct VideoRequest {
  std::string path;
  double start = 0.0;
  double end = 0.0;
  int fps = 60;
  std::string audioPath;  // a WAV of the same span, or empty for a silent video
  int jobs = 0;           // worker processes rendering the frames (0: by the processor count; 1: none)
  std::vector<std::string> workerArguments;  // the options that make a worker draw the same show
};

// Frames in [start, end) at fps: frame i shows time start + i / fps.
long videoFrameCount(double start, double end, int fps);
// Renders and encodes; on failure leaves nothing under the final name and explains in *error.
// With `workers` (started for this request) the frames come from them, else from this process.
bool renderVideo(ShowState& state, const VideoRequest& request, std::string* error,
                 VideoWorkerPool* workers = nullptr);
