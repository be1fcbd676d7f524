// Best-effort scheduling priority for the calling thread (the audio feeder). Any thread.
#pragma once

namespace platform {
// Asks for real-time scheduling, else the highest normal priority; a refusal is ignored.
// Returns true when real-time scheduling was granted.
bool raiseThreadPriority();
}  // namespace platform
