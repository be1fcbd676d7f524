// The one monotonic performance counter of the show (clock, Tab, audio interpolation all read it).
#pragma once
#include <cstdint>

namespace platform {
// Ticks of a monotonic clock; never goes backwards.
std::uint64_t performanceCounter();
// Ticks per second of performanceCounter().
std::uint64_t performanceFrequency();
// Sleeps the calling thread for about this many milliseconds.
void sleepMilliseconds(int ms);
}  // namespace platform
