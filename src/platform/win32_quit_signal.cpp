// Quit signals on Windows: the C runtime's signal() for SIGINT and SIGTERM (raise() and its
// Ctrl-C), and a console handler for what it does not turn into signals: Ctrl-Break, and the
// console closing, a logoff or a shutdown, after which Windows ends the process as soon as the
// handler returns.
#include "platform/quit_signal.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace platform {
namespace {
std::atomic<int> caught{0};
std::atomic<bool> catching{false};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

void onQuitSignal(int signal) {
  caught.store(signal);
  std::signal(signal, onQuitSignal);  // the C runtime resets a handler before calling it
}

// On the console's own thread. Windows ends the process once this returns from a close, a logoff
// or a shutdown (or a few seconds after the event, whichever is first): the main thread has that
// long to stop its writers and helpers and remove their files, and its exit ends the wait.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      caught.store(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      caught.store(SIGTERM);
      Sleep(10000);
      return TRUE;
    default:
      return FALSE;
  }
}
}  // namespace

void catchQuitSignals() {
  catching.store(true);
  for (int signal : {SIGINT, SIGTERM})
    if (std::signal(signal, onQuitSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  // Called after the C runtime's own handler, so it comes first (and Ctrl-C arrives here).
  SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

int quitSignal() { return caught.load(); }

bool quitSignalsCaught() { return catching.load(); }

}  // namespace platform
