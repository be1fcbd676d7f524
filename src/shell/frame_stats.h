// Frame-time figures of a live run for --stats: the time from one buffer swap to the next, how
// many frames came later than one vsync, and the offset of the music heard at each swap from the
// show time the frame drew. Main thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class FrameStats {
 public:
  // A frame was shown (its swap returned) at counter tick `now`. The first call only starts.
  void frameShown(std::uint64_t now, std::uint64_t frequency);
  // The music heard at the swap minus the frame's show time, in milliseconds.
  void avOffset(double milliseconds);
  // "frames N, median M ms, p99 P ms, longest L ms, K later than one vsync (R Hz)"; with A/V
  // figures when some were given. `refreshHz` 0 counts against 60 Hz.
  std::string line(int refreshHz) const;

 private:
  std::vector<double> intervalsMs_;
  std::uint64_t last_ = 0;
  bool started_ = false;
  double avSum_ = 0.0;
  double avLargest_ = 0.0;
  std::uint64_t avCount_ = 0;
};
