// Message recording and the input step.
#include "shell/input.h"

#include "scene/show_root.h"
#include "shell/music_playback.h"

// Events latch keys and add up wheel movement between frames; inputStep then consumes them once
// and applies them to the show clock. A key tapped and released between two steps still counts,
// since release clears only the held flag.
bool handleEvent(InputState& input, const platform::Event& event) {
  using platform::EventType;
  switch (event.type) {
    case EventType::KeyDown: {
      bool quit = event.key == platform::keys::Escape;
      int k = event.key & 0xFF;
      input.keyPressed[k] = 1;
      input.keyHeld[k] = 1;
      return quit;
    }
    case EventType::KeyUp:
      input.keyHeld[event.key & 0xFF] = 0;
      return false;
    case EventType::Wheel:
      input.wheelDelta += event.wheel;
      return false;
    case EventType::Quit:
      return true;
    case EventType::None:
      break;
  }
  return false;
}

void inputStep(InputState& input, ShowRoot& root, MusicPlayback* music, std::uint64_t now) {
  using namespace platform::keys;
  std::int32_t wheel = input.wheelDelta;
  // Cleared even while running, so notches turned during play do not jump the clock at the next
  // pause.
  input.wheelDelta = 0;
  if (root.paused) {
    int multiplier = input.keyHeld[Shift] ? 10 : 1;
    int amount = input.keyHeld[Right] ? 120 : input.keyHeld[Left] ? -120 : wheel;
    // One notch is 120 x 0.000083333 = 0.01 s, or 0.1 s with Shift. Scrubbing comes before Space
    // so that the music resumes from the new time.
    root.time += float(multiplier) * float(amount) * kSeekPerUnit;
  }
  if (input.keyPressed[Space]) {
    root.paused = !root.paused;
    if (music && root.paused) music->pause();
    if (music && !root.paused) music->resume(double(root.time));
    root.lastCounter = now;
  }
  if (input.keyPressed[Tab]) {
    root.paused = !root.paused;
    if (music) music->stop();
    root.lastCounter = now;
  }
  for (auto& k : input.keyPressed) k = 0;
}
