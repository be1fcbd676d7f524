// Performance counter on QueryPerformanceCounter (Windows); its frequency is fixed at boot.
#include "platform/clock.h"

#include <windows.h>

namespace platform {
std::uint64_t performanceCounter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return std::uint64_t(now.QuadPart);
}

std::uint64_t performanceFrequency() {
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return std::uint64_t(f.QuadPart);
  }();
  return frequency;
}

void sleepMilliseconds(int ms) { Sleep(DWORD(ms > 0 ? ms : 0)); }
}  // namespace platform
