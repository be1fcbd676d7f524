// The show's life on the main thread: timeline build, frame loop (one message per frame), frame
// render (clear, projection, camera, scenes, end test), shots and teardown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/gl_window.h"
#include "shell/input.h"
#include "shell/options.h"

class FrameStats;
class MusicPlayback;
class ShowRoot;

struct ShowState {
  ShowRoot* root = nullptr;
  GlWindow* window = nullptr;
  MusicPlayback* music = nullptr;  // owned by the caller of buildTimeline; null: no music
  bool done = false;
  bool quitPosted = false;  // Escape or close posted a quit; the next message step takes it
  std::uint64_t firstFrameCounter = 0;  // performance counter when the first live frame was shown
  float loopStart = 0.0f, loopEnd = 0.0f;  // --loop: show time loopStart to loopEnd over and over (end 0: none)
  InputState input;
  FrameStats* stats = nullptr;  // --stats: the live loop records each shown frame; not owned
};

// Loads the GL entry points, checks the driver, creates the shared resources, builds and
// prepares the scenes and starts `music` (null: a show without music), which must outlive the
// show. False (with *error naming what is missing) on failure.
bool buildTimeline(ShowState& state, GlWindow& window, MusicPlayback* music, float startTime, std::string* error);
// One frame's drawing: GL set-up, clock update (unless `fixedTime` is given, which renders at
// exactly that show time), scenes, end-of-show test.
void frameRender(ShowState& state, const float* fixedTime = nullptr);
// The live frame loop until Escape, close or the end of the show. With a loop the clock returns
// to its start at its end (the music loops itself); music still being worked out joins the clock;
// a watched song source is looked at.
void runFrameLoop(ShowState& state);
// Once a frame after the clock update: the clock back into the loop when it has passed its end
// and no music carries it there.
void applyLoop(ShowState& state);
// The same for a clock and its loop [loopStart, loopEnd) (none when loopEnd <= loopStart).
void applyLoop(ShowRoot& root, MusicPlayback* music, float loopStart, float loopEnd);
// Renders each shot at its exact time and writes it as PNG; false (with *error) on a failed write.
bool renderShots(ShowState& state, const std::vector<Shot>& shots, std::string* error);
// Reads the back buffer as RGB rows, top first.
std::vector<std::uint8_t> readFrame(int width, int height);
// Restores the desktop, stops the music (joining its feeder), releases the tree and the shared
// resources while the context is current, then deletes the context and the window.
void teardownShow(ShowState& state);
