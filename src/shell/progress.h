// Progress of an offline render on stderr: a bar with done/total, rate and time left when
// stderr is a terminal, one plain line per 10 % otherwise. Main thread.
#pragma once
#include <cstdint>
#include <string>

class Progress {
 public:
  // `what` names the unit ("frames", "s of audio").
  Progress(std::int64_t total, std::string what);
  void update(std::int64_t done);
  // Ends the bar's line.
  void finish();

 private:
  std::int64_t total_;
  std::string what_;
  std::uint64_t startCounter_;
  int lastDecile_ = -1;
  double lastDraw_ = -1.0;
  bool terminal_;
};
