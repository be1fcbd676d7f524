// The show's entry point: options, settings, music, window, timeline, frames, teardown.
// The music playback is declared first, so whatever path leaves main, the feeder thread is
// joined (by its destructor) before the player and synthesizer it renders go away.
#include <cstdio>
#include <string>
#include <vector>

#include "music/embedded_song.h"
#include "platform/display.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "scene/show_root.h"
#include "shell/frame_stats.h"
#include "shell/gl_window.h"
#include "shell/music_playback.h"
#include "shell/options.h"
#include "shell/render_audio.h"
#include "shell/render_say.h"
#include "shell/settings.h"
#include "shell/setup_dialog.h"
#include "shell/show.h"
#include "shell/video_output.h"
#include "shell/video_soundtrack.h"
#include "shell/video_workers.h"

namespace {
// Every failure of the run ends here: one line on stderr, then the exit code.
int failWith(const std::string& message, int code = 1) {
  std::fprintf(stderr, "vextal: %s\n", message.c_str());
  return code;
}

// The options that make a video's worker process draw the same frames: the window size, the
// frame rate and the span, the times exactly as this process holds them.
std::vector<std::string> workerArguments(const Settings& settings, const Options& options) {
  auto exact = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return std::string(text);
  };
  std::vector<std::string> args = {"--size", std::to_string(settings.width) + "x" + std::to_string(settings.height),
                                   "--fps", std::to_string(options.fps)};
  if (options.start) args.insert(args.end(), {"--start", exact(*options.start)});
  if (options.end) args.insert(args.end(), {"--end", exact(*options.end)});
  return args;
}
}  // namespace

int main(int argc, char** argv) {
  MusicPlayback music(SongBytes{kEmbeddedSong, kEmbeddedSongSize});
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, &error)) return failWith(error, 2);
  const std::uint64_t optionsParsed = platform::performanceCounter();
  if (!options.answer.empty()) {
    std::fputs(options.answer.c_str(), stdout);
    return 0;
  }
  music.player().silencedChannels = options.silencedChannels();

  // A song file is checked (a source compiled) before anything opens; a source's errors are
  // usage errors.
  bool sourceError = false;
  if (!options.songPath.empty() && !music.selectSongFile(options.songPath, &error, &sourceError))
    return failWith(error, sourceError ? 2 : 1);
  if (options.watch && !music.songIsSource()) return failWith("--watch goes with --song SOURCE, not a song image", 2);
  if (!options.renderAudio.empty() && !options.say.empty()) {
    if (!renderSungTextFile(music.selectedSong(), options.renderAudio, options.say, &error)) return failWith(error);
    return 0;
  }
  if (!options.renderAudio.empty()) {
    if (!renderAudioFile(music.selectedSong(), options.renderAudio, double(options.start.value_or(0.0f)),
                         double(options.end.value_or(kShowEnd)), options.silencedChannels(), &error))
      return failWith(error);
    return 0;
  }

  Settings settings;
  // Started plainly, the show asks first. With no display there is nothing to ask on: the
  // window creation below then says that it has no display.
  if (!options.skipsDialog() && platform::displayAvailable() && !runSetupDialog(settings))
    std::fprintf(stderr, "vextal: the setup dialog cannot be shown; starting with the defaults\n");
  if (options.width > 0) {
    settings.width = options.width;
    settings.height = options.height;
  }
  if (options.fullscreen) settings.fullscreen = true;
  if (options.noSound || options.offline()) settings.sound = false;
  if (settings.quit) return 0;

  if (options.offline()) platform::useOffscreenVideoWhenNoDisplay();
  GlWindow window;
  window.hidden = options.offline();
  if (options.offline()) settings.fullscreen = false;
  if (!createGlWindow(window, settings)) return 1;
  window.startOffsetMs = 0;
  window.title = "Vextal";
  platform::setWindowTitle(window.title);

  ShowState state;
  FrameStats frameStats;
  if (options.stats && !options.offline()) state.stats = &frameStats;
  if (options.loopEnd) {
    state.loopStart = *options.loopStart;
    state.loopEnd = *options.loopEnd;
  }
  if (options.watch) music.watchSource();
  if (!buildTimeline(state, window, &music, options.start.value_or(options.loopStart.value_or(0.0f)), &error)) {
    teardownShow(state);  // also closes the window
    platform::showMessageBox("Vextal", error.c_str());
    return 1;
  }
  int status = 0;
  if (!options.videoWorker.empty()) {
    VideoRequest request;
    request.start = options.start.value_or(0.0f);
    request.end = options.end.value_or(kShowEnd);
    request.fps = options.fps;
    VideoWorkerPlan plan;
    if (!parseWorkerPlan(options.videoWorker, &plan) || !runVideoWorker(state, request, plan, &error))
      status = failWith(error.empty() ? "bad --video-worker plan" : error);
  } else if (!options.video.empty()) {
    VideoRequest request;
    request.path = options.video;
    request.start = options.start.value_or(0.0f);
    request.end = options.end.value_or(kShowEnd);
    request.fps = options.fps;
    request.jobs = options.jobs;
    request.workerArguments = workerArguments(settings, options);
    // The video carries the song of the same span unless the user asked for no sound.
    if (!renderVideoWithSoundtrack(state, music.selectedSong(), request, !options.noSound, &error)) {
      status = failWith(error);
    } else {
      std::fprintf(stderr, "vextal: wrote %s\n", request.path.c_str());
    }
  } else if (options.dumpTree) {
    std::fputs(dumpTree(*state.root).c_str(), stdout);
  } else if (options.offline()) {
    if (!renderShots(state, options.shots, &error)) status = failWith(error);
  } else {
    runFrameLoop(state);
  }
  platform::DisplayInfo display;
  const int refreshHz = state.stats && platform::queryPrimaryDisplay(&display) ? display.current.refreshRate : 0;
  teardownShow(state);
  if (options.audioStats) {
    std::fprintf(stderr, "vextal: %s\n", music.statsLine().c_str());
    if (state.firstFrameCounter != 0)
      std::fprintf(stderr, "vextal: start-up: %.1f ms from the options to the first frame\n",
                   double(state.firstFrameCounter - optionsParsed) * 1000.0 / double(platform::performanceFrequency()));
  }
  if (state.stats) {
    std::fprintf(stderr, "vextal: %s; %s\n", frameStats.line(refreshHz).c_str(), music.statsLine().c_str());
  }
  return status;
}
