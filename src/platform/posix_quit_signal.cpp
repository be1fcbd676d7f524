// Quit signals over the C library's signal().
#include "platform/quit_signal.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace platform {
namespace {
std::atomic<int> caught{0};
std::atomic<bool> catching{false};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

void onQuitSignal(int signal) { caught.store(signal); }
}  // namespace

void catchQuitSignals() {
  catching.store(true);
  // A signal ignored when the run began (nohup, a background job of a script) stays ignored.
  for (int signal : {SIGINT, SIGTERM})
    if (std::signal(signal, onQuitSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
}

int quitSignal() { return caught.load(); }

bool quitSignalsCaught() { return catching.load(); }

}  // namespace platform
