// bench_frames: whole-show frame times at chosen moments, drawn as a live run draws them (the
// show's frame set-up and scenes, glFinish and a buffer swap per frame). Main thread only.
// Each moment: 20 warm-up frames, then 200 measured frames, show time stepping 1/60 s from the
// moment. Prints one line per moment, "moment <show seconds> <W>x<H> median <ms> p99 <ms>".
// Options: --size WxH (default 1280x720); --moment T (repeatable) measures only those moments;
// --cpu adds the mean CPU time per frame of the main thread and of the whole process (all
// rasteriser threads), "main <ms> process <ms>": figures a loaded machine disturbs less;
// --frames adds a line "frame <show seconds> <ms>" for every measured frame (to find the slow ones).
// Under Xvfb set vblank_mode=0 (no swap wait).
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shell/gl_window.h"
#include "shell/settings.h"
#include "shell/show.h"

namespace {
// Scene 1, scene 2, its falling picture, scene 3 twice, scenes 4, 5 and 6.
const float kMoments[] = {40.0f, 80.0f, 84.4f, 120.0f, 139.5f, 149.2f, 170.0f, 192.4f};
constexpr int kWarmupFrames = 20;
constexpr int kMeasuredFrames = 200;

// The nearest-rank percentile (p in 0..1) of the values.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  std::size_t rank = std::size_t(std::ceil(p * double(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double cpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

bool parseSize(const char* text, int* w, int* h) {
  char x = 0, extra = 0;
  return std::sscanf(text, "%d%c%d%c", w, &x, h, &extra) == 3 && (x == 'x' || x == 'X') && *w >= 16 &&
         *h >= 16 && *w <= 16384 && *h <= 16384;
}
}  // namespace

int main(int argc, char** argv) {
  int width = 1280, height = 720;
  std::vector<float> moments;
  bool cpu = false, frames = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc && parseSize(argv[i + 1], &width, &height)) {
      ++i;
    } else if (a == "--cpu") {
      cpu = true;
    } else if (a == "--frames") {
      frames = true;
    } else if (a == "--moment" && i + 1 < argc) {
      moments.push_back(std::strtof(argv[++i], nullptr));
    } else {
      std::fprintf(stderr, "bench_frames: bad argument '%s'\nusage: bench_frames [--size WxH] [--moment T]... [--cpu] [--frames]\n", argv[i]);
      return 2;
    }
  }

  if (moments.empty()) moments.assign(std::begin(kMoments), std::end(kMoments));
  platform::useOffscreenVideoWhenNoDisplay();
  Settings settings;
  settings.width = width;
  settings.height = height;
  settings.sound = false;
  settings.title = "vextal bench_frames";
  GlWindow window;
  if (!createGlWindow(window, settings)) return 1;
  ShowState state;
  std::string error;
  if (!buildTimeline(state, window, nullptr, moments.front(), &error)) {
    std::fprintf(stderr, "bench_frames: %s\n", error.c_str());
    teardownShow(state);
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  for (float moment : moments) {
    std::vector<double> times;
    double mainStart = 0.0, processStart = 0.0;
    for (int f = 0; f < kWarmupFrames + kMeasuredFrames; ++f) {
      const float t = float(double(moment) + double(f) / 60.0);
      const Clock::time_point begin = Clock::now();
      frameRender(state, &t);
      glFinish();
      platform::swapBuffers();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      if (f >= kWarmupFrames) times.push_back(ms);
      if (f >= kWarmupFrames && frames) std::printf("frame %.4f %.2f\n", double(t), ms);
      if (f + 1 == kWarmupFrames) {
        mainStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
      }
    }
    std::printf("moment %g %dx%d median %.2f p99 %.2f", double(moment), window.clientWidth, window.clientHeight,
                percentile(times, 0.5), percentile(times, 0.99));
    if (cpu)
      std::printf(" main %.2f process %.2f", (cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainStart) / kMeasuredFrames,
                  (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / kMeasuredFrames);
    std::printf("\n");
    std::fflush(stdout);
  }
  teardownShow(state);
  return 0;
}
