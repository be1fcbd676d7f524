// Thread priority on Windows: the highest normal priority (time-critical) for the calling thread.
#include "platform/thread_priority.h"

#include <windows.h>

namespace platform {
bool raiseThreadPriority() {
  // Windows has no real-time class for one thread; THREAD_PRIORITY_TIME_CRITICAL is the highest
  // priority a normal process may take, as the classic DirectSound feeders did.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  return false;
}
}  // namespace platform
