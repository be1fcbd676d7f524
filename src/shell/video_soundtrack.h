// --video with sound: the soundtrack of exactly the video's span ([start, start + frames / fps],
// so the last frame's sound ends with it) rendered offline through the same path as
// --render-audio into a temporary WAV, muxed in by ffmpeg, and deleted afterwards. Main thread.
#pragma once
#include <string>

#include "shell/song_bytes.h"
#include "shell/video_output.h"

struct ShowState;

// Show time at which the soundtrack of a video of this span and rate ends: the end of its last
// frame, start + frameCount / fps.
double soundtrackEnd(double start, double end, int fps);
// Renders the soundtrack of `song` (unless `withSound` is false: a silent video), then the video.
// The temporary WAV is removed whether or not the video succeeds. False with *error on failure.
bool renderVideoWithSoundtrack(ShowState& state, SongBytes song, VideoRequest request, bool withSound,
                               std::string* error);
