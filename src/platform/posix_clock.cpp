// Performance counter on CLOCK_MONOTONIC, in nanoseconds (Linux and other POSIX systems).
#include "platform/clock.h"

#include <ctime>
#include <thread>
#include <chrono>

namespace platform {
std::uint64_t performanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}
std::uint64_t performanceFrequency() { return 1000000000ull; }
void sleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace platform
