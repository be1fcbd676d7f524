// The DemoClock update.
#include "scene/show_root.h"

// Takes the time from the music while it plays, else adds elapsed ticks. The counter is stored
// even when paused, so resuming causes no jump.
void ShowRoot::updateClock(std::uint64_t now, std::uint64_t frequency) {
  if (music && music->playing()) {
    time = float(double(music->playPosition()) / kAudioBytesPerSecond + double(startOffsetMs) * 0.001);
  } else if (!paused) {
    time += float(double(now - lastCounter) / double(frequency));
  }
  lastCounter = now;
}

void ShowRoot::updateAndRender(std::uint64_t now, std::uint64_t frequency) {
  updateClock(now, frequency);
  renderChildren(time);
}
