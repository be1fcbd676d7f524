// Quit signals over the C library's signal(), the same on every platform.
#include "platform/quit_signal.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

void onQuitSignal(int signal) { caught.store(signal); }
}  // namespace

void catchQuitSignals() {
  std::signal(SIGINT, onQuitSignal);
  std::signal(SIGTERM, onQuitSignal);
}

int quitSignal() { return caught.load(); }

}  // namespace platform
