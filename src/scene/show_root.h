// ShowRoot: the root of the tree (six scenes) and the DemoClock that says where the show is.
// Main thread. The clock follows the music's play position while a song plays, else the
// performance counter.
#pragma once
#include <cstdint>

#include "scene/node.h"

// The show ends on the first frame whose time is above this value (608/3 s as float32).
constexpr float kShowEnd = 202.66667f;
// The stream's bytes per second: 44 100 frames of two 16-bit samples.
constexpr double kAudioBytesPerSecond = 176400.0;

// What the clock needs from the music (the shell's music playback, or a test's stand-in).
class MusicClockLink {
 public:
  // A parsed song is in its playing state.
  virtual bool playing() = 0;
  // Audible position of the song in bytes of the 176 400-a-second stream.
  virtual std::int32_t playPosition() = 0;

 protected:
  ~MusicClockLink() = default;
};

class ShowRoot : public Node {
 public:
  const char* className() const override { return "ShowRoot"; }

  // Advances the clock to `now` (performance-counter ticks, `frequency` per second).
  void updateClock(std::uint64_t now, std::uint64_t frequency);
  // Clock update, then the children rendered at the clock's time.
  void updateAndRender(std::uint64_t now, std::uint64_t frequency);

  // The DemoClock.
  float time = 0.0f;
  std::int32_t startOffsetMs = 0;
  std::uint64_t lastCounter = 0;
  bool paused = false;
  MusicClockLink* music = nullptr;  // null: no music (counter clock only); not owned
};
