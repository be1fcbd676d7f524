// The Win32 layer's last resort when no window can be made on the desktop the show started on
// (Windows build only): the same command line once more, in a child process on a desktop of its own.
#pragma once

namespace platform {

// Called only after the show's window or dialog could not be created. Runs this program again
// with the same command line on a new desktop that this process makes, waits for it and ends this
// process with its exit code: it returns only when that cannot be done (this process is already
// that child, or the desktop or the process cannot be made), and the caller then reports its own
// failure. A visible run (the dialog, a live show) switches the screen to the new desktop while
// the child runs and back afterwards; offline output (a hidden window) stays where it is.
//
// Why a process and not a thread: a process takes its display driver from the desktop it starts
// on, once. Under Wine, a process that joins a session left by an earlier command with no
// display gets no driver, and moving its thread to another desktop does not give it one; a
// process started on a fresh desktop brings that desktop up itself, with this process's display.
void runOnOwnDesktopOrReturn(bool visible);

}  // namespace platform
