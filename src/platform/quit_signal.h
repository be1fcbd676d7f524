// Quit signals (SIGINT from Ctrl-C, SIGTERM) for the offline outputs, which run no window event
// loop of their own: once caught, the signal only raises a flag that the writers look at between
// blocks and frames, so they can remove what they have half-written. The live show leaves them to
// the window system's event loop, which turns them into its quit message. Any thread may read.
#pragma once

namespace platform {

// From now on SIGINT and SIGTERM set the flag instead of ending the process. Call before the
// window system starts, which then leaves them to us.
void catchQuitSignals();
// The signal that asked to quit (SIGINT 2, SIGTERM 15), or 0.
int quitSignal();
// True once catchQuitSignals was called (an offline run: the window system's own quit handling
// leaves these to us).
bool quitSignalsCaught();
// The exit code that reports a run ended by `signal`: 128 + the signal (130 for Ctrl-C, 143 for
// SIGTERM), as a shell reports a process the signal ended.
inline int exitCodeForSignal(int signal) { return 128 + signal; }

}  // namespace platform
