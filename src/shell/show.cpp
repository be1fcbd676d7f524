// Timeline build, frame loop, frame render, shots and teardown.
#include "shell/show.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/quit_signal.h"
#include "platform/window.h"
#include "render/gl_extensions.h"
#include "render/shared_resources.h"
#include "scene/app_context.h"
#include "scene/show_root.h"
#include "scenes/timeline.h"
#include "shell/frame_stats.h"
#include "shell/music_playback.h"
#include "shell/png_file.h"

// Runs a show from the GL checks to teardown around one ShowState. buildTimeline fills in the
// window, music and root, and has to succeed before frameRender, which dereferences root and
// window. The live loop then repeats input, drawing, swap, music joining and loop handling until
// done is set, while renderShots draws the same kind of frame at given times and reads it back
// before the swap. teardownShow undoes the build and destroys the window last.
bool buildTimeline(ShowState& state, GlWindow& window, MusicPlayback* music, float startTime, std::string* error) {
  // Set before the check that can fail, so teardownShow still finds the window and the music while
  // root is null.
  state.window = &window;
  state.music = music;
  if (!checkGlCapabilities(error)) return false;
  createSharedResources(window.width, window.height);
  ShowRoot* root = buildShowRoot();
  state.root = root;
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  root->music = music;

  root->paused = false;
  // The stream opens only when the music will be heard; a device that cannot open leaves a
  // silent show on the performance counter.
  std::string note;
  if (music && !music->start(window.sound && !window.hidden, AudioOpenConfig(), &note))
    std::fprintf(stderr, "vextal: %s\n", note.c_str());
  if (music && state.loopEnd > 0.0f)
    music->setLoop(double(state.loopStart), double(state.loopEnd), window.sound ? double(startTime) : -1.0);
  if (music && window.sound) music->prepareStart(double(startTime));
  root->startOffsetMs = window.startOffsetMs;
  // prepare() runs with the clock at the window's start offset, turned from milliseconds to
  // seconds (2500 gives 2.5).
  root->time = float(window.startOffsetMs) * 0.001f;
  root->prepare();
  // The clock reads the start time on the first frame shown: the preparation is not counted.
  root->time = startTime;
  root->lastCounter = platform::performanceCounter();
  if (window.sound) {
    // The picture starts at once from the start time on the counter; the music joins the clock
    // where it is once the song's state there is worked out (the frame loop brings it in).
    root->startOffsetMs = 0;
    if (music) music->joinAt(double(startTime));
    // Taken again so that the time spent in joinAt is not counted either.
    root->lastCounter = platform::performanceCounter();
    root->paused = false;
  }
  return true;
}

void frameRender(ShowState& state, const float* fixedTime) {
  AppContext& a = app();
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  // Without a palette entry 0 the frame clears to black.
  const ColourRecord* clear = a.palette[0];
  glClearColor(clear ? clear->r : 0.0f, clear ? clear->g : 0.0f, clear ? clear->b : 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  // Both matrix stacks are pushed here and popped after the scenes; a missing pop would use up the
  // small projection stack within a few frames.
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45.0, double(state.window->aspect), 0.01, 14000.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -10.0f);

  ShowRoot& root = *state.root;
  // A fixed time bypasses the performance counter, so a shot does not depend on how long earlier
  // ones took.
  if (fixedTime) {
    root.time = *fixedTime;
    root.render(root.time);
  } else {
    root.updateAndRender(platform::performanceCounter(), platform::performanceFrequency());
  }

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  // Only the live loop reads this flag; renderShots carries on with a shot past the end.
  if (root.time > kShowEnd) state.done = true;
}

namespace {
// The swap's time, and the music heard then against the time the frame drew.
void recordShownFrame(ShowState& state) {
  state.stats->frameShown(platform::performanceCounter(), platform::performanceFrequency());
  ShowRoot& root = *state.root;
  if (state.music && state.music->playing()) {
    // Positive when the music is ahead of the picture: 12.05 s heard against 12.00 s drawn records
    // +50 ms.
    const double heard = double(state.music->playPosition()) / kAudioBytesPerSecond + double(root.startOffsetMs) * 0.001;
    state.stats->avOffset((heard - double(root.time)) * 1000.0);
  }
}
}  // namespace

void runFrameLoop(ShowState& state) {
  while (!state.done) {
    inputStep(state.input, *state.root, state.music, platform::performanceCounter());
    if (state.quitPosted) {
      // The frame below is still drawn and swapped once before the loop test sees this.
      state.done = true;
    } else {
      platform::Event event;
      // At most one event is taken per frame, and a quit takes effect in the next pass.
      if (platform::pollEvent(event) && handleEvent(state.input, event)) state.quitPosted = true;
    }
    frameRender(state);
    platform::swapBuffers();
    if (state.firstFrameCounter == 0) state.firstFrameCounter = platform::performanceCounter();
    if (state.music && state.music->joining() && !state.root->paused)
      state.music->joinClock(double(state.root->time), state.root->lastCounter);
    // Must come before applyLoop, which may move root.time away from the time this frame drew.
    if (state.stats) recordShownFrame(state);
    applyLoop(state);
    std::string message;
    if (state.music && state.music->checkSource(&message) != MusicPlayback::SourceCheck::Unchanged)
      std::fprintf(stderr, "vextal: %s\n", message.c_str());
  }
}

void applyLoop(ShowState& state) { applyLoop(*state.root, state.music, state.loopStart, state.loopEnd); }

void applyLoop(ShowRoot& root, MusicPlayback* music, float loopStart, float loopEnd) {
  if (loopEnd <= loopStart || root.time < loopEnd) return;
  if (music && music->playing()) return;
  float span = loopEnd - loopStart;
  // Keeps the overshoot instead of snapping to the start: with a loop from 10 to 14, time 23
  // becomes 10 + fmod(13, 4) = 11.
  root.time = loopStart + std::fmod(root.time - loopStart, span);
}

std::vector<std::uint8_t> readFrame(int width, int height) {
  std::vector<std::uint8_t> bottomUp(std::size_t(width) * height * 3);
  glReadBuffer(GL_BACK);
  // The default alignment of 4 would pad rows: at width 5 a row takes 15 bytes but would be
  // written as 16, running past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<std::uint8_t> topDown(bottomUp.size());
  std::size_t row = std::size_t(width) * 3;
  // GL delivers the bottom row first, so at height 720 output row 0 comes from row 719.
  for (int y = 0; y < height; ++y)
    std::copy_n(bottomUp.data() + std::size_t(height - 1 - y) * row, row, topDown.data() + std::size_t(y) * row);
  return topDown;
}

bool renderShots(ShowState& state, const std::vector<Shot>& shots, std::string* error) {
  for (const Shot& shot : shots) {
    // Checked before each shot, so shots already written stay on disk.
    if (platform::quitSignal() != 0) {
      if (error) *error = "interrupted before the shot '" + shot.path + "'";
      return false;
    }
    frameRender(state, &shot.time);
    // Read before the swap, after which the back buffer's contents are undefined.
    std::vector<std::uint8_t> pixels = readFrame(state.window->clientWidth, state.window->clientHeight);
    platform::swapBuffers();
    if (!writePng(shot.path, state.window->clientWidth, state.window->clientHeight, pixels.data(), error))
      return false;
  }
  return true;
}

void teardownShow(ShowState& state) {
  if (state.window) restoreDesktop(*state.window);
  if (state.music) state.music->shutdown();
  if (state.root) {
    state.root->releaseChildren();
    state.root->release();
    state.root = nullptr;
  }
  // Needs the GL context, so it has to run before the window is destroyed.
  destroySharedResources();
  if (state.window) destroyGlWindow(*state.window);
}
