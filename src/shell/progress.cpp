// Progress lines and bars.
#include "shell/progress.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/process.h"

// Measures how far an offline job has come and prints it to stderr with a rate and remaining time
// averaged since construction. A total of zero or less becomes 1, so update can divide by it.
Progress::Progress(std::int64_t total, std::string what)
    : total_(total > 0 ? total : 1), what_(std::move(what)), startCounter_(platform::performanceCounter()),
      terminal_(platform::stderrIsTerminal()) {}

void Progress::update(std::int64_t done) {
  double elapsed = double(platform::performanceCounter() - startCounter_) / double(platform::performanceFrequency());
  double rate = elapsed > 0.0 ? double(done) / elapsed : 0.0;
  double left = rate > 0.0 ? double(total_ - done) / rate : 0.0;
  if (terminal_) {
    // Redraws at most every 0.1 seconds, but a call with done at the total gets through, so the
    // bar ends full.
    if (done < total_ && elapsed - lastDraw_ < 0.1) return;
    lastDraw_ = elapsed;
    const int width = 30;
    int filled = int(double(done) / double(total_) * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r[%s] %lld/%lld %s, %.1f per second, %d:%02d left ", bar, (long long)done,
                 (long long)total_, what_.c_str(), rate, int(left) / 60, int(left) % 60);
  } else {
    // lastDecile_ starts at -1, so the first call prints even at 0 %; 57 of 60 gives decile 9 and
    // prints 90 %.
    int decile = int(done * 10 / total_);
    if (decile == lastDecile_) return;
    lastDecile_ = decile;
    std::fprintf(stderr, "%d %%: %lld/%lld %s, %.1f per second, %d:%02d left\n", decile * 10, (long long)done,
                 (long long)total_, what_.c_str(), rate, int(left) / 60, int(left) % 60);
  }
  std::fflush(stderr);
}

void Progress::finish() {
  if (terminal_) std::fputc('\n', stderr);
}
