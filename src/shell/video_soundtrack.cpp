// The video's soundtrack: offline song rendering into a temporary WAV for the video's span.
#include "shell/video_soundtrack.h"

#include <cstdio>

#include "platform/process.h"
#include "shell/render_audio.h"
#include "shell/show.h"
#include "shell/video_workers.h"

// Renders a video's sound and then the video, with any frame workers drawing meanwhile.
// soundtrackEnd moves the end to a whole number of frames so that sound and picture last equally
// long: 0 to 1.01 s at 30 fps is 30 frames, so the WAV ends at 1.0. renderVideoWithSoundtrack puts
// the WAV's path into its own copy of the request and passes that on to renderVideo.
double soundtrackEnd(double start, double end, int fps) {
  return start + double(videoFrameCount(start, end, fps)) / double(fps);
}

bool renderVideoWithSoundtrack(ShowState& state, SongBytes song, VideoRequest request, bool withSound,
                               std::string* error) {
  // The workers start first and draw while the soundtrack renders here.
  const long frames = videoFrameCount(request.start, request.end, request.fps);
  const VideoWorkerPlan plan = planVideoWorkers(request.jobs, frames);
  VideoWorkerPool pool;
  bool pooled = false;
  // A plan for one worker draws in this process, as does a pool that fails to start.
  if (plan.workers > 1 && frames > 0) {
    const std::size_t frameBytes = std::size_t(state.window->clientWidth) * std::size_t(state.window->clientHeight) * 3;
    std::string problem;
    pooled = pool.start(request.workerArguments, plan, frameBytes, &problem);
    if (!pooled) std::fprintf(stderr, "vextal: %s; rendering the frames here\n", problem.c_str());
  }
  std::string wav;
  // With no frames the sound is skipped and renderVideo reports the empty span; this also keeps an
  // fps of 0 out of the division in soundtrackEnd.
  if (withSound && videoFrameCount(request.start, request.end, request.fps) > 0) {
    if (!platform::makeTemporaryFile("vextal-soundtrack-", ".wav", &wav, nullptr)) {
      if (error) *error = "cannot make a temporary file for the soundtrack";
      return false;
    }
    std::string problem;
    if (!renderAudioFile(song, wav, request.start, soundtrackEnd(request.start, request.end, request.fps),
                         /*silencedChannels=*/0, &problem)) {
      std::remove(wav.c_str());
      if (error) *error = "the soundtrack: " + problem;
      return false;
    }
    request.audioPath = wav;
  }
  bool ok = renderVideo(state, request, error, pooled ? &pool : nullptr);
  // Removed whether or not the video succeeded, once renderVideo has returned and ffmpeg no longer
  // needs it.
  if (!wav.empty()) std::remove(wav.c_str());
  return ok;
}
