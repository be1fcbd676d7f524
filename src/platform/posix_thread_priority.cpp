// Thread priority on POSIX: SCHED_FIFO when allowed, else a lower nice value; refusals ignored.
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
bool raiseThreadPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
  // Per-thread nice value on Linux; unprivileged processes may only raise it, so this often fails.
  setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -10);
  return false;
}
}  // namespace platform
