// Frame cost of each scene with the real show tree at 1280 x 720 on the current GL driver
// (llvmpipe under Xvfb, or the offscreen driver). Each iteration is one show frame (the frame
// render of the live loop at a fixed time, ended with glFinish), stepping 1/20 s through the
// scene's span; counters give the mean frames per second, the longest frame and the CPU time per
// frame summed over all the process's threads (the rasteriser's workers included: a figure that
// a busy shared machine disturbs less than the wall clock). Buffer swaps are not counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/window.h"
#include "scene/show_root.h"
#include "shell/gl_window.h"
#include "shell/show.h"

namespace {
constexpr float kStep = 1.0f / 20.0f;

// User and system time of the whole process so far, in seconds.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Span {
  float start, end;
};
// The scenes' spans of show time (the timeline's values).
const Span kScenes[6] = {{0.0f, 56.888889f},        {56.888889f, 85.333336f},  {85.333336f, 142.222229f},
                         {142.222229f, 156.444443f}, {156.444443f, 184.888885f}, {184.888885f, 202.666672f}};

ShowState* openShow() {
  static ShowState state;
  static GlWindow window;
  static bool tried = false, opened = false;
  if (tried) return opened ? &state : nullptr;
  tried = true;
  platform::useOffscreenVideoWhenNoDisplay();
  Settings settings;
  settings.width = 1280;
  settings.height = 720;
  settings.sound = false;
  window.hidden = true;
  if (!createGlWindow(window, settings)) return nullptr;
  std::string problem;
  if (!buildTimeline(state, window, nullptr, 0.0f, &problem)) {
    std::fprintf(stderr, "no show: %s\n", problem.c_str());
    return nullptr;
  }
  opened = true;
  return &state;
}

void BM_SceneFrames(benchmark::State& bench) {
  ShowState* show = openShow();
  if (!show) return bench.SkipWithError("no GL context");
  const Span span = kScenes[bench.range(0) - 1];
  // The first frame of a scene compiles the driver's shader variants: not counted.
  float t = span.start + 0.5f * kStep;
  frameRender(*show, &t);
  glFinish();
  double longest = 0.0, total = 0.0;
  long frames = 0;
  const double cpuBegin = processCpuSeconds();
  for (auto _ : bench) {
    t += kStep;
    if (t >= span.end) t = span.start + 0.5f * kStep;
    auto begin = std::chrono::steady_clock::now();
    frameRender(*show, &t);
    glFinish();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    longest = std::max(longest, seconds);
    total += seconds;
    ++frames;
  }
  bench.counters["fps"] = frames > 0 ? double(frames) / total : 0.0;
  bench.counters["longest_ms"] = longest * 1000.0;
  bench.counters["cpu_ms_per_frame"] = frames > 0 ? 1000.0 * (processCpuSeconds() - cpuBegin) / double(frames) : 0.0;
}
}  // namespace

// One pass through each of scenes 1 to 3 at 20 frames per second of show time.
BENCHMARK(BM_SceneFrames)->Arg(1)->Iterations(1138)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFrames)->Arg(2)->Iterations(569)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFrames)->Arg(3)->Iterations(1138)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
