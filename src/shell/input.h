// Keyboard and wheel state recorded from window messages, and the per-frame input step that
// pauses (Space with the music, Tab without it) and scrubs (arrows, wheel, Shift x10) the show
// clock. Main thread.
#pragma once
#include <cstdint>

#include "platform/events.h"

class MusicPlayback;
class ShowRoot;

struct InputState {
  std::uint8_t keyHeld[256] = {};
  std::uint8_t keyPressed[256] = {};  // pressed since the last input step (auto-repeat included)
  std::int32_t wheelDelta = 0;
};

// The window procedure: records one message. Returns true when it asks the loop to quit
// (Escape or the window's close).
bool handleEvent(InputState& input, const platform::Event& event);

// Seconds one arrow-key frame or one wheel notch (120) moves the paused clock, per unit.
constexpr float kSeekPerUnit = 0.000083333f;

// Once per frame, before the frame's message: wheel and arrows scrub while paused; Space flips
// the pause and pauses the music, or resumes it from the (scrubbed) clock; Tab flips the pause,
// stops the music (if any) for good; both restart the counter from `now`.
void inputStep(InputState& input, ShowRoot& root, MusicPlayback* music, std::uint64_t now);
