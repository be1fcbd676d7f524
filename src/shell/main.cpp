// The show's entry point: options, settings, window, timeline, frames, teardown.
#include <cstdio>
#include <string>

#include "music/embedded_song.h"
#include "music/music_control.h"
#include "music/music_player.h"
#include "platform/window.h"
#include "scene/show_root.h"
#include "shell/gl_window.h"
#include "shell/options.h"
#include "shell/render_audio.h"
#include "shell/render_say.h"
#include "shell/settings.h"
#include "shell/setup_dialog.h"
#include "shell/show.h"
#include "shell/video_output.h"
#include "shell/video_soundtrack.h"

int main(int argc, char** argv) {
  Options options;
  int code = parseOptions(argc, argv, options);
  if (code >= 0) return code;

  setBuiltInSong(kEmbeddedSong, kEmbeddedSongSize);
  musicPlayer().silencedChannels = options.silencedChannels();
  // A song image from a file is checked before anything opens.
  if (!options.songPath.empty()) {
    std::string problem = selectSongFile(options.songPath);
    if (!problem.empty()) {
      std::fprintf(stderr, "vextal: %s\n", problem.c_str());
      return 1;
    }
  }
  if (!options.renderAudio.empty() && !options.say.empty()) {
    std::string problem = renderSungTextFile(options.renderAudio, options.say);
    if (!problem.empty()) {
      std::fprintf(stderr, "vextal: %s\n", problem.c_str());
      return 1;
    }
    return 0;
  }
  if (!options.renderAudio.empty()) {
    std::string problem = renderAudioFile(options.renderAudio, double(options.start.value_or(0.0f)),
                                          double(options.end.value_or(kShowEnd)), options.silencedChannels());
    if (!problem.empty()) {
      std::fprintf(stderr, "vextal: %s\n", problem.c_str());
      return 1;
    }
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
  std::string problem = buildTimeline(state, window, options.start.value_or(0.0f));
  if (!problem.empty()) {
    teardownShow(state);  // also closes the window
    platform::showMessageBox("Vextal", problem.c_str());
    return 1;
  }
  int status = 0;
  if (!options.video.empty()) {
    VideoRequest request;
    request.path = options.video;
    request.start = options.start.value_or(0.0f);
    request.end = options.end.value_or(kShowEnd);
    request.fps = options.fps;
    std::string error;
    // The video carries the song of the same span unless the user asked for no sound.
    if (!renderVideoWithSoundtrack(state, request, !options.noSound, &error)) {
      std::fprintf(stderr, "vextal: %s\n", error.c_str());
      status = 1;
    } else {
      std::fprintf(stderr, "vextal: wrote %s\n", request.path.c_str());
    }
  } else if (options.dumpTree) {
    std::fputs(dumpTree(*state.root).c_str(), stdout);
  } else if (options.offline()) {
    std::string error;
    if (!renderShots(state, options.shots, &error)) {
      std::fprintf(stderr, "vextal: %s\n", error.c_str());
      status = 1;
    }
  } else {
    runFrameLoop(state);
  }
  teardownShow(state);
  if (options.audioStats) std::fprintf(stderr, "vextal: %s\n", musicStatsLine().c_str());
  return status;
}
