// Frame-time figures: nearest-rank percentiles over the recorded intervals.
#include "shell/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Collects swap intervals and A/V offsets during the run and turns them into one text line on
// request. Each shown frame is measured against the tick of the one before, so n frames give n - 1
// intervals. The line works on a sorted copy, which leaves the record in its order.
void FrameStats::frameShown(std::uint64_t now, std::uint64_t frequency) {
  if (started_ && frequency > 0) intervalsMs_.push_back(double(now - last_) * 1000.0 / double(frequency));
  started_ = true;
  last_ = now;
}

void FrameStats::avOffset(double milliseconds) {
  avSum_ += milliseconds;
  // Compared by magnitude but stored with its sign: after 3 and -5 the result is -5.
  if (avCount_ == 0 || std::fabs(milliseconds) > std::fabs(avLargest_)) avLargest_ = milliseconds;
  ++avCount_;
}

std::string FrameStats::line(int refreshHz) const {
  const double hz = refreshHz > 0 ? double(refreshHz) : 60.0;
  std::vector<double> sorted = intervalsMs_;
  std::sort(sorted.begin(), sorted.end());
  auto rank = [&](double p) {
    if (sorted.empty()) return 0.0;
    // Of 10 intervals, p 0.99 gives ceil(9.9) = 10, the last entry; the clamp keeps the rank
    // inside the list.
    std::size_t r = std::size_t(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(r, 1, sorted.size()) - 1];
  };
  // A frame is late when it took longer than one refresh (with a quarter of one for jitter).
  const double vsyncMs = 1000.0 / hz;
  // At 60 Hz a refresh is 16.67 ms, so a frame counts as late above 20.83 ms.
  const long late = long(std::count_if(sorted.begin(), sorted.end(), [&](double ms) { return ms > 1.25 * vsyncMs; }));
  char text[320];
  std::snprintf(text, sizeof text,
                "frames %zu, median %.2f ms, p99 %.2f ms, longest %.2f ms, %ld later than one vsync (%.0f Hz)",
                sorted.size() + (started_ ? 1 : 0), rank(0.5), rank(0.99), sorted.empty() ? 0.0 : sorted.back(), late,
                hz);
  std::string out = text;
  if (avCount_ > 0) {
    std::snprintf(text, sizeof text, "; A/V offset (music heard minus frame time) mean %.2f ms, largest %.2f ms",
                  avSum_ / double(avCount_), avLargest_);
    out += text;
  } else {
    out += "; A/V offset: no music playing";
  }
  return out;
}
